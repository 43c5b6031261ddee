#pragma once

// Everything written to file descriptors 1 and 2 while it lives goes to a file of its
// own, so a test can tell what a program would have shown on its console.
#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

class CConsoleCapture
{
public:
    CConsoleCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = ::dup(STDOUT_FILENO);
        m_err = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CConsoleCapture() { Stop(); }
    CConsoleCapture(const CConsoleCapture&) = delete;
    CConsoleCapture& operator=(const CConsoleCapture&) = delete;

    // Ends the capture and returns what was written.
    QByteArray Stop()
    {
        if (m_out >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(m_out, STDOUT_FILENO);
            ::dup2(m_err, STDERR_FILENO);
            ::close(m_out);
            ::close(m_err);
            m_out = m_err = -1;
            // The writes through the descriptors moved the shared offset.
            if (m_file.seek(0))
                m_text = m_file.readAll();
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_out = -1;
    int m_err = -1;
    QByteArray m_text;
};
