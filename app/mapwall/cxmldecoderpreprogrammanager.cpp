/*
 * Keeps a list of decoder schemes, each with its windows, and stores it as an XML file. loadFile
 * remembers the path and fills m_schemes through readDocument; save builds the whole document anew
 * from m_schemes, so whatever was skipped in reading is gone from the file afterwards. m_nextId is
 * stored along with the schemes and supplies ids for new ones. Pointers given out by
 * createPreProgram and scheme belong to m_schemes and end with removal, clear or the next load.
 */
#include "cxmldecoderpreprogrammanager.h"

#include <QFile>

#include <tinyxml2.h>

#include <limits>
#include <optional>
#include <vector>

#include "xmlfile.h"

namespace {

// A number as the file keeps it: decimal, read into 32 bits, so "-1" comes back as
// -1; text that is no number reads as 0.
int32_t Number(const char* text)
{
    bool ok = false;
    const qlonglong v = QByteArray(text).trimmed().toLongLong(&ok);
    // Larger values keep their low 32 bits: "4294967295" gives -1, just like "-1". What does not
    // fit 64 bits fails to convert and gives 0.
    return ok ? int32_t(uint32_t(quint64(v))) : 0;
}

std::optional<int32_t> NumberAttribute(const tinyxml2::XMLElement* e, const char* name)
{
    // A missing attribute stays distinct from an unreadable one, which counts as 0.
    const char* text = e->Attribute(name);
    if (!text)
        return std::nullopt;
    return Number(text);
}

// Reads one WND; false when an attribute is missing, with the code in `code`.
bool ReadWnd(const tinyxml2::XMLElement* e, DecoderPreProgramWnd& w, int& code)
{
    const char* dev = e->Attribute("devID");
    const char* name = e->Attribute("name");
    if (!dev || !name) {
        code = CXmlDecoderPreProgramManager::MissingText;
        return false;
    }
    // On a later failure w stays partly filled; the caller throws it away.
    w.devID = Number(dev);
    // Names are read in the local 8-bit encoding because buildDocument writes them in it; the two
    // must change together.
    w.name = QString::fromLocal8Bit(name);
    const auto l = NumberAttribute(e, "left"), t = NumberAttribute(e, "top"), r = NumberAttribute(e, "right"),
               b = NumberAttribute(e, "bottom");
    if (!l || !t || !r || !b) {
        code = CXmlDecoderPreProgramManager::MissingNumber;
        return false;
    }
    w.left = *l;
    w.top = *t;
    w.right = *r;
    w.bottom = *b;
    return true;
}

}  // namespace

CXmlDecoderPreProgramManager::~CXmlDecoderPreProgramManager()
{
    clear();
}

// A null path leaves everything as it was. Any other path drops the present schemes first, even if
// the file then cannot be read. A result other than Ok can still come with schemes loaded, since
// readDocument skips bad ones and goes on.
int CXmlDecoderPreProgramManager::loadFile(const char* path)
{
    if (!path)
        return NoPath;
    clear();
    // Set before the file is looked for, so save can create a file that does not exist yet.
    m_path = QByteArray(path);
    m_backup.clear();
    const QString file = QString::fromLocal8Bit(m_path);
    QFile in(file);
    if (!in.exists())
        return FileError;
    // Stands when the file exists but cannot be opened.
    int result = FileError;
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray text = in.readAll();
        in.close();
        result = readDocument(text);
    }
    const bool whole = result == Ok;
    if (!whole) {
        // The next save writes only what was read: keep the file as it was.
        m_backup = xmlfile::KeepCopy(file);
    }
    return result;
}

int CXmlDecoderPreProgramManager::readDocument(const QByteArray& text)
{
    tinyxml2::XMLDocument doc;
    if (!xmlfile::Parse(doc, text))
        return FileError;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("PPRPROGRAM");
    if (!root)
        return NoRoot;
    int result = Ok;
    // Keeps the first problem met; later ones do not replace it.
    const auto fail = [&result](int code) {
        if (result == Ok)
            result = code;
    };
    // Schemes with an id that is taken or not positive wait here until the highest stored id is
    // known.
    std::vector<std::unique_ptr<DecoderPreProgram>> renumber;
    int highest = 0;
    // A bad scheme is skipped, not every one after it.
    for (const tinyxml2::XMLElement* p = root->FirstChildElement("PROGRAM"); p; p = p->NextSiblingElement("PROGRAM")) {
        const auto id = NumberAttribute(p, "id");
        const char* name = p->Attribute("name");
        const auto used = NumberAttribute(p, "used");
        if (!id || !used) {
            fail(MissingNumber);
            continue;
        }
        if (!name) {
            fail(MissingText);
            continue;
        }
        if (!*name) {
            fail(MissingText);
            continue;
        }
        auto scheme = std::make_unique<DecoderPreProgram>();
        scheme->id = *id;
        scheme->used = *used != 0;
        scheme->name = QString::fromLocal8Bit(name);
        bool good = true;
        // One bad window ends the loop and drops its whole scheme, not just the window.
        for (const tinyxml2::XMLElement* e = p->FirstChildElement("WND"); e && good; e = e->NextSiblingElement("WND")) {
            auto w = std::make_unique<DecoderPreProgramWnd>();
            int code = Ok;
            good = ReadWnd(e, *w, code);
            if (good)
                scheme->wnds.push_back(std::move(w));
            else
                fail(code);
        }
        if (!good)
            continue;
        // A second scheme of one id keeps its content under an id of its own.
        if (m_schemes.count(scheme->id) || scheme->id <= 0) {
            renumber.push_back(std::move(scheme));
            continue;
        }
        highest = std::max(highest, scheme->id);
        m_schemes[scheme->id] = std::move(scheme);
    }
    if (m_schemes.empty() && renumber.empty())
        return result;
    // 64 bits wide, so the sums below cannot overflow before the range check.
    qint64 next = 1;
    if (const tinyxml2::XMLElement* g = root->FirstChildElement("GLOBAL")) {
        // An element without an index is reported, yet the schemes stay and counting starts from
        // 1. A file with no GLOBAL element at all is no error.
        if (const auto index = NumberAttribute(g, "index"))
            next = *index;
        else
            fail(MissingNumber);
    }
    // Above every stored id: a new scheme never takes a stored one's place.
    next = std::max(next, qint64(highest) + 1) + qint64(renumber.size());
    // next is now the id that follows all renumbered schemes. With a stored id of 2147483647 it no
    // longer fits an int, and nothing is loaded.
    if (next > std::numeric_limits<int>::max()) {
        m_schemes.clear();
        return NoNextId;
    }
    // Steps back to the first id for the waiting schemes. With stored ids 1 and 4, a second 4 and
    // index 3, next is 5 + 1 = 6; the second 4 becomes 5 and m_nextId ends at 6.
    m_nextId = int(next - qint64(renumber.size()));
    for (auto& scheme : renumber) {
        scheme->id = m_nextId++;
        m_schemes[scheme->id] = std::move(scheme);
    }
    return result;
}

QByteArray CXmlDecoderPreProgramManager::buildDocument() const
{
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("PPRPROGRAM");
    doc.InsertEndChild(root);
    for (const auto& [id, scheme] : m_schemes) {
        tinyxml2::XMLElement* p = doc.NewElement("PROGRAM");
        p->SetAttribute("id", scheme->id);
        p->SetAttribute("name", scheme->name.toLocal8Bit().constData());
        p->SetAttribute("used", scheme->used ? 1 : 0);
        for (const auto& w : scheme->wnds) {
            // Right and bottom are the last pixels inside, so a window of no size at left 0, top 0
            // has right -1 and bottom -1. Such windows, and those with a negative device, are left
            // out of the file but stay in memory.
            const bool empty = w->right == w->left - 1 && w->bottom == w->top - 1;
            if (empty || w->devID < 0)
                continue;
            tinyxml2::XMLElement* e = doc.NewElement("WND");
            e->SetAttribute("devID", w->devID);
            e->SetAttribute("name", w->name.toLocal8Bit().constData());
            e->SetAttribute("left", w->left);
            e->SetAttribute("top", w->top);
            e->SetAttribute("right", w->right);
            e->SetAttribute("bottom", w->bottom);
            p->InsertEndChild(e);
        }
        root->InsertEndChild(p);
    }
    tinyxml2::XMLElement* g = doc.NewElement("GLOBAL");
    // Storing the counter keeps the id of a deleted scheme from being given out again after a
    // reload.
    g->SetAttribute("index", m_nextId);
    root->InsertEndChild(g);
    return xmlfile::Text(doc);
}

// Needs a path from an earlier loadFile. It takes no lock, because removePreProgram calls it while
// holding m_lock, which cannot be locked twice.
int CXmlDecoderPreProgramManager::save()
{
    if (m_path.isEmpty())
        return NoPath;
    return xmlfile::Write(QString::fromLocal8Bit(m_path), buildDocument()) ? Ok : FileError;
}

// Compares names exactly, case included, and leaves locking to the caller.
bool CXmlDecoderPreProgramManager::exists(const QString& name) const
{
    for (const auto& [id, scheme] : m_schemes)
        if (scheme->name == name)
            return true;
    return false;
}

bool CXmlDecoderPreProgramManager::nameExists(const QString& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return exists(name);
}

DecoderPreProgram* CXmlDecoderPreProgramManager::createPreProgram(const QString& name)
{
    QString chosen = name;
    // If "Wall" is taken, "Wall 1" is tried, then "Wall 2", until a name is free.
    for (int k = 1; exists(chosen); ++k)
        chosen = QStringLiteral("%1 %2").arg(name).arg(k);
    std::lock_guard<std::mutex> guard(m_lock);
    auto scheme = std::make_unique<DecoderPreProgram>();
    // The largest int is never given out by counting, so the increment cannot overflow.
    if (m_nextId < std::numeric_limits<int>::max()) {
        scheme->id = m_nextId++;
    } else {
        // The count has ended: the next id stays where it is, and one that no scheme
        // bears serves. Fewer schemes than ids, so one is found.
        scheme->id = 1;
        while (m_schemes.count(scheme->id))
            ++scheme->id;
    }
    scheme->name = chosen;
    DecoderPreProgram* out = scheme.get();
    m_schemes[out->id] = std::move(scheme);
    // The new scheme is in memory only; it reaches the file with the next save.
    return out;
}

// Unlike creation, removal writes the file at once. True says that the scheme was removed, not
// that writing succeeded.
bool CXmlDecoderPreProgramManager::removePreProgram(int id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_schemes.erase(id))
        return false;
    save();
    return true;
}

void CXmlDecoderPreProgramManager::clear()
{
    // Path and id counter stay as they are.
    m_schemes.clear();
}

// Gives null for an unknown id.
DecoderPreProgram* CXmlDecoderPreProgramManager::scheme(int id) const
{
    const auto it = m_schemes.find(id);
    return it == m_schemes.end() ? nullptr : it->second.get();
}
