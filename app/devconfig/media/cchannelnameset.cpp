/*
 * Lets the user edit channel names held as fixed-size slots in one byte table. setChannelNames
 * copies the table and builds one field per channel, and channelNames later writes the fields into
 * the copy and hands it out. The OK button only closes the dialog as accepted, so the caller must
 * fetch the names itself.
 */
#include "cchannelnameset.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "configrecord.h"
#include "fancymessagebox.h"

CChannelNameSet::CChannelNameSet(QWidget* parent) : CFramelessDialog(parent)
{
    setWindowTitle(tr("ChannelName Setting"));
}

// Builds the layout as well as taking the data, so call it once per dialog: a second call would
// add further fields to m_edits, while the widget keeps its first layout.
int CChannelNameSet::setChannelNames(const char* names, const char* blockA, const char* blockB, int total, int analog,
                                     int digital)
{
    // Copies the full table size whatever the content, so a non-null pointer must have that many
    // bytes behind it. Null gives a zeroed table.
    m_names = names ? QByteArray(names, kNames) : QByteArray(kNames, '\0');
    m_blockA = blockA ? QByteArray(blockA, kBlockA) : QByteArray(kBlockA, '\0');
    m_blockB = blockB ? QByteArray(blockB, kBlockB) : QByteArray(kBlockB, '\0');
    // The name table has 64 slots: no more rows than that.
    m_total = configrecord::clampCount(total, kNames / kNameSlot);
    m_analog = analog;
    m_digital = digital;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(40, 60, 40, 20);
    grid->setSpacing(10);
    const configrecord::RecordView table(m_names.data(), kNames);
    for (int i = 0; i < m_total; ++i) {
        auto* label = new QLabel(tr("ChannelName") + QString::number(i + 1), this);
        label->setFixedSize(120, 25);
        auto* edit = new QLineEdit(table.text(int64_t(kNameSlot) * i, kNameSlot), this);
        edit->setFixedSize(120, 25);
        m_edits << edit;
        // Connected after the field has its text, so loading a long name raises no message.
        connect(edit, &QLineEdit::textChanged, this, &CChannelNameSet::onChannelNameChanged);
        // Two names share a grid row: indexes 4 and 5 both land in row 2, left and right.
        if (i % 2 == 0) {
            grid->addWidget(label, i / 2, 0);
            grid->addWidget(edit, i / 2, 1);
            auto* gap = new QWidget(this);
            gap->setFixedSize(30, 25);
            grid->addWidget(gap, i / 2, 2);
        } else {
            grid->addWidget(label, (i - 1) / 2, 3);
            grid->addWidget(edit, (i - 1) / 2, 4);
        }
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto spacer = [this] {
        auto* w = new QWidget(this);
        w->setFixedHeight(30);
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return w;
    };
    auto* ok = new QToolButton(this);
    ok->setObjectName(QStringLiteral("toolButtonOK"));
    ok->setText(tr("OK"));
    ok->setFixedSize(75, 30);
    auto* cancel = new QToolButton(this);
    cancel->setObjectName(QStringLiteral("toolButtonCancel"));
    cancel->setText(tr("Cancel"));
    cancel->setFixedSize(75, 30);
    row->addWidget(spacer());
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(spacer());
    // Rounds up to the first free row: five names fill rows 0 to 2 and the buttons go in row 3.
    grid->addLayout(row, (m_total + 1) / 2, 0, 1, 5);
    connect(ok, &QToolButton::clicked, this, &CChannelNameSet::onBtnOk);
    connect(cancel, &QToolButton::clicked, this, &CChannelNameSet::onBtnCancel);
    return 1;
}

// Slots without a field keep the bytes they came with. A non-null out must have room for the whole
// table; with null, only the internal copy is updated.
int CChannelNameSet::channelNames(char* out)
{
    configrecord::RecordView table(m_names.data(), kNames);
    for (int i = 0; i < m_edits.size(); ++i)
        table.setText(int64_t(kNameSlot) * i, kNameSlot, m_edits[i]->text());
    if (out)
        std::memcpy(out, m_names.constData(), kNames);
    return 1;
}

void CChannelNameSet::onChannelNameChanged(const QString& text)
{
    // Counts UTF-8 bytes, not characters, so accented letters use up more room. It only warns and
    // leaves the text as typed.
    if (text.toUtf8().size() >= kNameSlot)
        FancyMessageBox::showMessage(tr("The channel name is too long!"));
}

void CChannelNameSet::onBtnOk()
{
    accept();
}

void CChannelNameSet::onBtnCancel()
{
    reject();
}

// Empty on purpose of overriding: the base class's show handling does not run for this dialog.
void CChannelNameSet::showEvent(QShowEvent*) {}
