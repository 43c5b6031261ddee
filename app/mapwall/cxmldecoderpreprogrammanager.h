#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One decoder on a scheme's wall; both edges of the rectangle are inside it.
struct DecoderPreProgramWnd {
    int devID = 0;
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    QString name;
};

// One decoder-wall scheme: a named layout of decoders.
struct DecoderPreProgram {
    int id = 0;
    bool used = false;
    QString name;
    std::vector<std::unique_ptr<DecoderPreProgramWnd>> wnds;
};

// The logged-in user's decoder-wall schemes, in memory and in DecoderXml.xml. GUI
// thread; the lock only guards creation, the name test and removal.
class CXmlDecoderPreProgramManager
{
public:
    enum Result {
        Ok = 0,
        NoPath = -101,
        FileError = -102,
        NoRoot = -201,
        MissingNumber = -401,
        MissingText = -402,
        // The ids leave none for the next scheme: nothing is read.
        NoNextId = -403,
    };

    CXmlDecoderPreProgramManager() = default;
    virtual ~CXmlDecoderPreProgramManager();
    CXmlDecoderPreProgramManager(const CXmlDecoderPreProgramManager&) = delete;
    CXmlDecoderPreProgramManager& operator=(const CXmlDecoderPreProgramManager&) = delete;

    // Null path: -101, nothing changed. Else the store is cleared and refilled from the
    // file. A file that could not be read whole (one holding a NUL byte among them) is
    // copied beside itself first, so that a later save cannot lose what was not read
    // (backupFile() names the copy).
    int loadFile(const char* path);
    int save();
    bool nameExists(const QString& name);
    // Never null: a taken name gets " 1", " 2", ... until it is free. Once the next id
    // is the largest there is, the lowest free id serves instead.
    DecoderPreProgram* createPreProgram(const QString& name);
    bool removePreProgram(int id);
    void clear();

    const std::map<int, std::unique_ptr<DecoderPreProgram>>& schemes() const { return m_schemes; }
    DecoderPreProgram* scheme(int id) const;
    int nextId() const { return m_nextId; }
    // Where the last load kept an unreadable or partly read file; empty when it read whole.
    QString backupFile() const { return m_backup; }

private:
    int readDocument(const QByteArray& text);
    QByteArray buildDocument() const;
    bool exists(const QString& name) const;

    std::mutex m_lock;
    QByteArray m_path;
    std::map<int, std::unique_ptr<DecoderPreProgram>> m_schemes;
    int m_nextId = 1;
    QString m_backup;
};
