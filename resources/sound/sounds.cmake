# The four alarm sounds, our own tones generated at build time, into the application
# folder's sound/<language>/ for every language the program offers. The tones carry
# no words, so each language folder holds the same four files.
find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)
set(SOUND_LANGUAGES English SimpChinese)
# name | expression of the wave over t (seconds) | length in seconds
set(SOUND_TONES
  "motion|0.45*sin(2*PI*880*t)*lt(mod(t,0.25),0.15)|0.75"
  "lost|0.45*sin(2*PI*(1000*t-375*t*t))|0.8"
  "cover|0.45*sin(2*PI*600*t)*(0.6+0.4*sin(2*PI*8*t))|0.8"
  "outAlarm|0.45*if(lt(mod(t,0.4),0.2),sin(2*PI*700*t),sin(2*PI*1050*t))|1.2")

set(sound_outputs)
foreach(tone IN LISTS SOUND_TONES)
  string(REPLACE "|" ";" fields "${tone}")
  list(GET fields 0 name)
  list(GET fields 1 wave)
  list(GET fields 2 seconds)
  set(made ${CMAKE_CURRENT_BINARY_DIR}/sound/${name}.wav)
  add_custom_command(
    OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/sound
    COMMAND ${FFMPEG_PROGRAM} -v error -f lavfi -i "aevalsrc='${wave}':s=22050:d=${seconds}"
            -fflags +bitexact -flags:a +bitexact -map_metadata -1 -ac 1 -c:a pcm_s16le -y ${made}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating the alarm tone ${name}.wav"
    VERBATIM)
  foreach(language IN LISTS SOUND_LANGUAGES)
    set(installed ${TORVIK_APPDIR}/sound/${language}/${name}.wav)
    add_custom_command(
      OUTPUT ${installed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TORVIK_APPDIR}/sound/${language}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${made} ${installed}
      DEPENDS ${made}
      VERBATIM)
    list(APPEND sound_outputs ${installed})
  endforeach()
endforeach()
add_custom_target(alarm_sounds ALL DEPENDS ${sound_outputs})
