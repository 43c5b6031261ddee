#pragma once

#include <QFrame>

#include <memory>

#include "cxmldecoderpreprogrammanager.h"

class CDecoderDisplayBox;
class CDrawerBox;
class CMyFilterTreeView;
class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QMenu;
class QToolButton;
class QTVWallScene;

// The decoder-wall page: the decoders and cameras on the left; on the right the
// scheme selector, the wall of the chosen scheme and the scheme buttons. Choosing,
// saving or editing a scheme sends nothing to a decoder; only the decoder display does.
class CDecCofingPanel : public QFrame
{
    Q_OBJECT
public:
    explicit CDecCofingPanel(QWidget* parent = nullptr);
    ~CDecCofingPanel() override;

    bool schemeNameExists(const QString& name) const;
    void setVisible(bool visible) override;

    // For the page's tests and pictures.
    QComboBox* schemeSelector() const { return m_comboBox; }
    QGraphicsView* view() const { return m_view; }
    QTVWallScene* scene() const { return m_scene; }
    CXmlDecoderPreProgramManager* store() const { return m_store.get(); }
    CDecoderDisplayBox* display() const { return m_display; }
    CMyFilterTreeView* decoderTree() const { return m_decoderTree; }
    CMyFilterTreeView* cameraTree() const { return m_cameraTree; }
    DecoderPreProgram* currentScheme() const { return m_current; }
    bool editMode() const { return m_edit; }
    bool unsaved() const { return m_unsaved; }
    QToolButton* button(const QString& objectName) const;
    QString schemeFile() const { return m_file; }
    // The menu being shown (null when none), and the decoder it speaks of.
    QMenu* menu() const { return m_menu; }
    long menuDecoder() const { return m_menuDecoder; }

public slots:
    void onNewScheme();
    void onModify(bool bModify = true);
    void onSavePreProgram(bool bHandle = true);
    void onRemoveScheme();
    void onComboScheme(int nIndex);
    void onShowDecoderDisplay(long decId);
    void onShowDecRightMenu(long decId, int nAuto = 1);
    void onMenuTriggered(QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initTrees();
    void loadSchemes();
    void showButtons(bool editing);

    CDrawerBox* m_drawer = nullptr;
    CMyFilterTreeView* m_decoderTree = nullptr;
    CMyFilterTreeView* m_cameraTree = nullptr;
    QLabel* m_lbScheme = nullptr;
    QComboBox* m_comboBox = nullptr;
    QGraphicsView* m_view = nullptr;
    QToolButton* m_btnNew = nullptr;
    QToolButton* m_btnModify = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QToolButton* m_btnSave = nullptr;
    QTVWallScene* m_scene = nullptr;
    CDecoderDisplayBox* m_display = nullptr;
    std::unique_ptr<CXmlDecoderPreProgramManager> m_store;
    QString m_file;
    QMenu* m_menu = nullptr;
    long m_menuDecoder = -1;
    DecoderPreProgram* m_current = nullptr;
    bool m_edit = false;
    bool m_openInEdit = false;
    bool m_unsaved = false;
};
