#pragma once

// Converts a record file (frames behind private headers, an H.264/H.265 elementary
// stream, or an AVI file) into an AVI file, copying the video as it is.

#include "fennic.h"

#include <QString>

class CFennicAviWriter;
class QFile;

class CFennicConverter
{
public:
    // kind 2 (AVI) only. Reports progress in percent, 100 at the end and -1 on failure;
    // returns when done.
    static bool Convert(const char* source, const char* target, int32_t kind, Fennic_ConvertCallBack callback,
                        void* user);

private:
    CFennicConverter(Fennic_ConvertCallBack callback, void* user) : m_callback(callback), m_user(user) {}
    bool Run(const QString& source, const QString& target);
    bool FromPrivate(QFile& in, CFennicAviWriter& out);
    bool FromElementary(QFile& in, CFennicAviWriter& out, int codec);
    bool FromAvi(const QString& source, CFennicAviWriter& out);
    void Progress(int64_t done, int64_t total);

    Fennic_ConvertCallBack m_callback;
    void* m_user;
    int m_percent = -1;
};
