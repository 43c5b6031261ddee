/*
 * Writes the Devices table to a text file of insert statements, one per row, and reads such a file
 * back into the table. Export selects the columns in kColumns order and has FormatLine turn each
 * result row into a statement. Import loads the whole file, lets Parse walk it with a CLineParser,
 * and only when every statement was accepted starts a transaction that inserts the rows with bound
 * values. The file's text is never run as SQL, so kColumns is the contract of both directions: it
 * fixes the order written, the names accepted and the kind of value each column takes.
 */
#include "cdevicelistbackup.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>

#include "csqlitestore.h"
#include "cwritelogthread.h"

namespace {

// Decides both how FormatLine writes a column (quoted or bare) and which literals Statement
// accepts for it.
enum class Kind { Integer, Text };

struct Column
{
    const char* name;
    Kind kind;
};

// The Devices table in its declared order; the only table and columns a backup holds.
constexpr Column kColumns[] = {
    {"ID", Kind::Integer},         {"GroupID", Kind::Integer},     {"Name", Kind::Text},
    {"Address", Kind::Text},       {"Port", Kind::Integer},        {"CloudID", Kind::Text},
    {"MAC", Kind::Text},           {"UserName", Kind::Text},       {"Password", Kind::Text},
    {"AnalogChan", Kind::Integer}, {"DigitalChan", Kind::Integer}, {"AlarmChan", Kind::Integer},
    {"DeviceType", Kind::Integer}, {"LoginType", Kind::Integer},   {"Vendor", Kind::Integer},
    {"AlarmInputChan", Kind::Integer},
};
constexpr int kColumnCount = int(std::size(kColumns));

// Compares with exact case, so "id" is not found although "ID" is; the -1 makes Statement refuse
// the row.
int ColumnIndex(QStringView name)
{
    for (int i = 0; i < kColumnCount; ++i) {
        if (name == QLatin1String(kColumns[i].name))
            return i;
    }
    return -1;
}

// Used for the export's SELECT as well as for the line it writes, which is why the i-th query
// value belongs to the i-th name in the file.
QString ColumnList()
{
    QStringList names;
    for (const Column& c : kColumns)
        names << QLatin1String(c.name);
    return names.join(QLatin1Char(','));
}

// A literal of the file: what the export writes, nothing else.
struct Literal
{
    // Empty is a place with nothing between the commas and Null is the written word; both carry an
    // invalid QVariant, but Empty is accepted for integer columns only.
    enum Type { Empty, Null, Number, Text } type = Empty;
    QVariant value;
};

// A cursor over the text that moves forward only. Most helpers consume what they match and leave
// the position alone otherwise, but a failed Statement, Quoted or Number can stop midway, so after
// a failure the parser is not used further.
class CLineParser
{
public:
    explicit CLineParser(QStringView text) : m_s(text) {}

    bool AtEnd() const { return m_i >= m_s.size(); }
    int Line() const { return m_line; }

    // Skips lines holding nothing but blanks; false at the end of the text.
    bool NextStatement()
    {
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                return false;
            if (!EndOfLine())
                return true;
        }
    }

    // Reads one statement and the line break after it. Blanks are spaces and tabs, so a statement
    // cannot be spread over lines except by a break inside a quoted text. Columns may come in any
    // order and may be a subset of the table, but a row that fails may leave the output partly
    // filled.
    bool Statement(CDeviceListBackup::Row* row)
    {
        QStringView table;
        if (!Keyword(u"insert") || !Blank() || !Keyword(u"into"))
            return false;
        SkipBlanks();
        if (!Identifier(&table) || table != QLatin1String("Devices"))
            return false;
        SkipBlanks();
        if (!Char(u'('))
            return false;
        std::vector<int> columns;
        do {
            SkipBlanks();
            QStringView name;
            if (!Identifier(&name))
                return false;
            const int index = ColumnIndex(name);
            // An unknown column or one named twice refuses the statement.
            if (index < 0 || std::find(columns.begin(), columns.end(), index) != columns.end())
                return false;
            columns.push_back(index);
            SkipBlanks();
        } while (Char(u','));
        if (!Char(u')'))
            return false;
        SkipBlanks();
        if (!Keyword(u"values"))
            return false;
        SkipBlanks();
        if (!Char(u'('))
            return false;
        std::vector<Literal> values;
        // A comma always promises another value: "(7,)" gives the number 7 and an Empty, whereas a
        // trailing comma in the column list fails for want of a name.
        do {
            SkipBlanks();
            Literal value;
            if (!Value(&value))
                return false;
            values.push_back(value);
            SkipBlanks();
        } while (Char(u','));
        if (!Char(u')'))
            return false;
        SkipBlanks();
        // The result is ignored because the closing semicolon is optional.
        Char(u';');
        SkipBlanks();
        // Nothing may follow on the line: no second statement, no comment.
        if (!AtEnd() && !EndOfLine())
            return false;
        // Must come before the loop below, which pairs columns and values by position and indexes
        // both with the same i.
        if (values.size() != columns.size())
            return false;

        row->columns.clear();
        row->values.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& column = kColumns[columns[i]];
            const Literal& v = values[i];
            // The forms the export writes for the column's type: text quoted, an
            // integer in decimal, an integer NULL as an empty place.
            const bool fits = v.type == Literal::Null
                || (column.kind == Kind::Text ? v.type == Literal::Text
                                              : (v.type == Literal::Number || v.type == Literal::Empty));
            if (!fits)
                return false;
            row->columns << QLatin1String(column.name);
            row->values << v.value;
        }
        return true;
    }

private:
    // Gives a null character past the end, so callers can compare without testing AtEnd first.
    QChar Peek(qsizetype ahead = 0) const
    {
        return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : QChar();
    }
    static bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
    // ASCII only, unlike QChar::isLetter, so letters of other scripts end a word.
    static bool IsWordChar(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_s[m_i]))
            ++m_i;
    }
    bool Blank()
    {
        if (AtEnd() || !IsBlank(m_s[m_i]))
            return false;
        SkipBlanks();
        return true;
    }
    // Takes "\n" or "\r\n" and counts the line; a "\r" on its own does not end one.
    bool EndOfLine()
    {
        if (Peek() == u'\r' && Peek(1) == u'\n')
            ++m_i;
        if (Peek() != u'\n')
            return false;
        ++m_i;
        ++m_line;
        return true;
    }
    bool Char(QChar c)
    {
        if (Peek() != c)
            return false;
        ++m_i;
        return true;
    }
    // Matches in either case and only as a whole word: "VALUES(" matches "values" because a
    // bracket follows, "valuesX" does not.
    bool Keyword(QStringView word)
    {
        if (m_i + word.size() > m_s.size()
            || m_s.mid(m_i, word.size()).compare(word, Qt::CaseInsensitive) != 0 || IsWordChar(Peek(word.size())))
            return false;
        m_i += word.size();
        return true;
    }
    bool Identifier(QStringView* out)
    {
        const qsizetype start = m_i;
        if (AtEnd() || !IsWordChar(m_s[m_i]) || m_s[m_i].isDigit())
            return false;
        while (!AtEnd() && IsWordChar(m_s[m_i]))
            ++m_i;
        *out = m_s.mid(start, m_i - start);
        return true;
    }
    bool Value(Literal* out)
    {
        const QChar c = Peek();
        // The comma or bracket is left in place for Statement's loop, so "(7,,'x')" yields a
        // number, an Empty and a text.
        if (c == u',' || c == u')') {
            out->type = Literal::Empty;
            out->value = QVariant();
            return true;
        }
        if (c == u'\'')
            return Quoted(out);
        if (c == u'-' || c.isDigit())
            return Number(out);
        if (Keyword(u"null")) {
            out->type = Literal::Null;
            out->value = QVariant();
            return true;
        }
        // Anything else (binary literals included: the table has no binary column)
        // is not a value of this table.
        return false;
    }
    // Undoes the quote doubling of FormatLine: 'Dad''s gate' becomes Dad's gate. A quote followed
    // by another adds one quote and skips the second; a quote followed by something else ends the
    // text. Reaching the end of the file first is a failure.
    bool Quoted(Literal* out)
    {
        ++m_i;
        QString text = QStringLiteral("");  // '' is an empty text, not NULL
        for (;;) {
            if (AtEnd())
                return false;
            const QChar c = m_s[m_i++];
            if (c == u'\'') {
                if (Peek() != u'\'')
                    break;
                ++m_i;
            } else if (c == u'\n') {
                ++m_line;  // a text may hold a line break
            }
            text += c;
        }
        out->type = Literal::Text;
        out->value = text;
        return true;
    }
    bool Number(Literal* out)
    {
        const qsizetype start = m_i;
        if (Peek() == u'-')
            ++m_i;
        const qsizetype digits = m_i;
        while (!AtEnd() && m_s[m_i] >= u'0' && m_s[m_i] <= u'9')
            ++m_i;
        // Refuses a lone "-" and "12ab". For "1.5" this returns 1, and Statement then fails on the
        // dot, where it needs a comma or bracket.
        if (m_i == digits || IsWordChar(Peek()))
            return false;
        bool ok = false;
        const qlonglong n = m_s.mid(start, m_i - start).toLongLong(&ok);
        // Digits that overflow 64 bits are refused rather than clipped.
        if (!ok)
            return false;
        out->type = Literal::Number;
        out->value = n;
        return true;
    }

    QStringView m_s;
    qsizetype m_i = 0;
    int m_line = 1;
};

}  // namespace

QString CDeviceListBackup::FilePath(const QString& folder)
{
    return folder + QStringLiteral("/devices.backup");
}

// Expects the values in kColumns order; places beyond the end of a shorter list are treated as
// NULL. An ID of 7, a NULL GroupID and the name Dad's gate start the list as values(7,,'Dad''s
// gate'.
QString CDeviceListBackup::FormatLine(const QVariantList& values)
{
    QStringList texts;
    for (int i = 0; i < kColumnCount; ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (kColumns[i].kind == Kind::Text) {
            // A NULL text is written as '' and therefore comes back from an import as an empty
            // text, not as NULL.
            QString text = v.isNull() ? QString() : v.toString();
            text.replace(QLatin1Char('\''), QStringLiteral("''"));
            texts << QLatin1Char('\'') + text + QLatin1Char('\'');
        } else {
            texts << (v.isNull() ? QString() : QString::number(v.toLongLong()));
        }
    }
    // The two-argument arg() fills both places in one pass, so a device name that itself contains
    // "%2" is left as it is.
    return QStringLiteral("%1 %2;").arg(QStringLiteral("insert into Devices(") + ColumnList() + QLatin1Char(')'),
                                        QStringLiteral("values(") + texts.join(QLatin1Char(',')) + QLatin1Char(')'));
}

int CDeviceListBackup::Export(CSqliteStore& db, const QString& folder)
{
    QStringList lines;
    // All rows are gathered before the file is opened, so a failed read leaves the previous backup
    // untouched.
    const bool read = db.Run(QStringLiteral("SELECT ") + ColumnList() + QStringLiteral(" FROM Devices"), {},
                             [&](const QSqlQuery& q) {
                                 QVariantList values;
                                 for (int i = 0; i < kColumnCount; ++i)
                                     values << q.value(i);
                                 lines << FormatLine(values);
                             });
    if (!read)
        return -1;

    // Written beside the old file and renamed over it: a failed write keeps the
    // previous backup.
    QSaveFile file(FilePath(folder));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return -1;
    for (const QString& line : lines)
        file.write((line + QLatin1Char('\n')).toLocal8Bit());
    // The results of the writes need no check of their own: QSaveFile remembers a write error and
    // commit() then fails without replacing the old file.
    return file.commit() ? 0 : -1;
}

// All or nothing: the first bad statement empties rows, and badLine, which may be null, gets its
// line number. A text with nothing but blank lines succeeds with no rows.
bool CDeviceListBackup::Parse(const QString& text, QList<Row>* rows, int* badLine)
{
    CLineParser parser(text);
    rows->clear();
    while (parser.NextStatement()) {
        // Taken before Statement runs, since a line break inside a quoted text moves the count on
        // and the message should name the line where the row starts.
        const int line = parser.Line();
        Row row;
        if (!parser.Statement(&row)) {
            if (badLine)
                *badLine = line;
            rows->clear();
            return false;
        }
        rows->append(row);
    }
    return true;
}

int CDeviceListBackup::Import(CSqliteStore& db, const QString& folder)
{
    QFile file(FilePath(folder));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return -1;
    // The counterpart of toLocal8Bit in Export; both sides must use the same encoding.
    const QString text = QString::fromLocal8Bit(file.readAll());
    // readAll reports a failure only through error(), and a file cut short by one must not be
    // taken for a complete list.
    if (file.error() != QFileDevice::NoError)
        return -1;

    QList<Row> rows;
    int badLine = 0;
    // Parsing ends before the transaction begins, so a malformed file changes nothing in the
    // database.
    if (!Parse(text, &rows, &badLine)) {
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("import devices failed, line %1 of devices.backup is not a device row").arg(badLine));
        return -1;
    }
    // A row whose ID (or a constraint) clashes is left out and the stored row kept;
    // anything else undoes the whole import.
    const bool stored = db.Transaction([&] {
        for (const Row& row : rows) {
            // One mark per column, for instance "?,?" for ID and Name; Statement has made sure
            // that there are as many values. Columns the row does not name are left to the table's
            // defaults.
            QStringList marks;
            for (int i = 0; i < row.columns.size(); ++i)
                marks << QStringLiteral("?");
            // Only the table's own column names, checked by the parser, enter the text.
            const QString sql = QStringLiteral("INSERT OR IGNORE INTO Devices (%1) VALUES (%2)")
                                    .arg(row.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            if (!db.Run(sql, row.values))
                return false;
        }
        return true;
    });
    if (!stored) {
        CWriteLogThread::GetInstance()->AppendLog(QStringLiteral("import devices failed, the database refused the rows"));
        return -1;
    }
    return 0;
}
