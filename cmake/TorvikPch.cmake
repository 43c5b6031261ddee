# torvik_pch(<target> <kind>): one precompiled header per kind of target. The kind's
# first target builds it and every later one reuses it (REUSE_FROM), so the header is
# compiled, and stored, once. Reusing targets share the owner's compiler options; g++
# warns (-Winvalid-pch) and compiles without it where they do not match.
#   widgets  the window code's libraries (app/)
#   client   the client library's layers (client/)
option(TORVIK_PCH "Precompiled headers, one per kind of target" ON)
set(TORVIK_PCH_widgets <QtWidgets>)
set(TORVIK_PCH_client <QString> <QByteArray> <QMutex> <QThread> <QMap> <QList> <cstdint> <cstring> <map> <atomic>)
function(torvik_pch target kind)
  if(NOT TORVIK_PCH)
    # The sources rely on what the header brings: the same headers, parsed by each unit.
    set(header ${CMAKE_BINARY_DIR}/pch/${kind}.h)
    list(TRANSFORM TORVIK_PCH_${kind} PREPEND "#include " OUTPUT_VARIABLE lines)
    list(JOIN lines "\n" text)
    file(CONFIGURE OUTPUT ${header} CONTENT "${text}\n" @ONLY)
    target_compile_options(${target} PRIVATE -include ${header})
    return()
  endif()
  # g++ takes a header only where every macro it was made with is defined alike: no
  # <target>_EXPORTS (nothing here reads it).
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  get_property(owner GLOBAL PROPERTY TORVIK_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY TORVIK_PCH_OWNER_${kind} ${target})
    target_precompile_headers(${target} PRIVATE ${TORVIK_PCH_${kind}})
  endif()
endfunction()
