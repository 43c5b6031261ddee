#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class CSqliteStore;

// devices.backup: the Devices table of devices.db as one insert statement per row,
// and the way back. The file is data, never SQL to run: the import accepts only
// inserts into Devices with its own columns and literal values, and stores them
// through bound parameters in one transaction, so a file with one bad line
// changes nothing.
class CDeviceListBackup
{
public:
    // folder + "/devices.backup": nothing is added or removed between the two.
    static QString FilePath(const QString& folder);

    // 0 when the file was written, -1 when the table could not be read or the file
    // not written (an earlier file then stays as it was).
    static int Export(CSqliteStore& db, const QString& folder);
    // 0 when every line was a device row and the rows were stored (a row whose ID
    // exists already is left out and the stored one kept), -1 when the file is
    // missing or unreadable, a line is refused or the database refused the rows.
    static int Import(CSqliteStore& db, const QString& folder);

    struct Row
    {
        QStringList columns;
        QVariantList values;  // QString, qlonglong or a null QVariant
    };
    // Parses a whole file's text. On the first line that is not an insert into
    // Devices in the export's form, returns false with its number (from 1).
    static bool Parse(const QString& text, QList<Row>* rows, int* badLine);

    // One line of the file for the given column values (in the table's order).
    static QString FormatLine(const QVariantList& values);
};
