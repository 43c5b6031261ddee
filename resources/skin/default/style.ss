/* The application style sheet of the skin "default". Colour names (#Name) are the
   skin's colours from skin.xml and @skinpath the skin folder; the program puts both in
   before it installs the sheet. Selectors address the widgets by object name. */

/* ---- general ---------------------------------------------------------------------- */
QWidget { color: #StaticText; }
/* Whatever the sheet gives a widget's text, a disabled one reads as disabled. */
QWidget:disabled { color: #MutedText; }
QToolTip { color: #StaticText; background: #PanelBack; border: 1px solid #Divider; padding: 2px 4px; }
QDialog { background: #PageBack; }
QMenu { background: #PanelBack; border: 1px solid #Divider; padding: 3px 0px; }
QMenu::item { padding: 4px 24px 4px 22px; }
QMenu::item:selected { background: #LightAccent; color: #SelectedText; }
QMenu::item:disabled { color: #MutedText; }
QMenu::separator { height: 1px; background: #Divider; margin: 3px 6px; }
QLineEdit, QComboBox, QSpinBox, QTimeEdit, QDateEdit, QDateTimeEdit {
    background: #InputBack; border: 1px solid #Divider; border-radius: 3px; padding: 1px 4px;
    selection-background-color: #Accent; selection-color: #PanelBack;
}
QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border-color: #Accent; }
QLineEdit:disabled, QComboBox:disabled { background: #PageBack; color: #MutedText; }
/* A styled field draws no spin arrows of its own: the skin's arrows stand in. */
QAbstractSpinBox { padding-right: 18px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border; width: 16px; border: none; border-left: 1px solid #Divider; background: #PageBack; }
QAbstractSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 3px; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 3px;
    border-top: 1px solid #Divider; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: #LightAccent; }
QAbstractSpinBox::up-arrow { image: url(@skinpath/icons/spin_up.png); width: 10px; height: 8px; }
QAbstractSpinBox::down-arrow { image: url(@skinpath/icons/spin_down.png); width: 10px; height: 8px; }
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off {
    image: url(@skinpath/icons/spin_up_disabled.png); }
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off {
    image: url(@skinpath/icons/spin_down_disabled.png); }
QGroupBox { border: 1px solid #Divider; border-radius: 4px; margin-top: 10px; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; }
QProgressBar { border: 1px solid #Divider; border-radius: 3px; background: #PanelBack; text-align: center; }
QProgressBar::chunk { background: #Accent; border-radius: 2px; }
QHeaderView::section { background: #PageBack; border: none; border-right: 1px solid #Divider;
    border-bottom: 1px solid #Divider; padding: 3px 6px; }
QTableView { background: #PanelBack; alternate-background-color: #PageBack; gridline-color: #Divider;
    border: 1px solid #Divider; selection-background-color: #LightAccent; selection-color: #SelectedText; }

/* Buttons of dialogs and pages */
#CommonToolButton, #ColorToolButton, #msgbox_buttonbox QPushButton {
    color: #PanelBack; background: #Accent; border: none; border-radius: 4px; padding: 4px 14px;
}
#CommonToolButton:hover, #ColorToolButton:hover, #msgbox_buttonbox QPushButton:hover { background: #HoverAccent; }
#CommonToolButton:pressed, #ColorToolButton:pressed, #msgbox_buttonbox QPushButton:pressed { background: #PressedAccent; }
#CommonToolButton:disabled, #ColorToolButton:disabled { background: #DisabledBack; color: #MutedText; }
#EnableToolButton:disabled { color: #MutedText; }
#ColorToolButton { padding: 2px 8px; }
#msgbox_buttonbox QPushButton { min-width: 64px; min-height: 24px; }
#CommonCheckButton { color: #StaticText; spacing: 6px; }

/* ---- main window -------------------------------------------------------------------- */
#MainWindow, #MainTop { background: #PageBack; border: none; }
#Licence { color: #MutedText; padding: 2px; }
#MainTabBar { background: transparent; }
#MainTab { background: transparent; }
#MainTapButton { color: #ButtonText; background: transparent; border: none; border-radius: 5px; padding-top: 3px; }
#MainTapButton:hover { background: rgba(255, 255, 255, 28); }
#MainTapButton:checked { background: #Accent; color: #PanelBack; }
#TabCloseButton { border: none; background: transparent; image: url(@skinpath/buttons/sys_cls.png); }
#BtnHidenTabs, #BtnUpdate, #BtnSkin { border: none; background: transparent; }
#BtnHidenTabs::menu-indicator { image: none; }
#BtnHidenTabs:hover, #BtnUpdate:hover, #BtnSkin:hover { background: rgba(255, 255, 255, 28); border-radius: 4px; }
#BtnAbout { color: #ButtonText; background: transparent; border: 1px solid rgba(255, 255, 255, 90);
    border-radius: 3px; padding: 1px 8px; }
#BtnAbout:hover { background: rgba(255, 255, 255, 28); }

/* Title bars of dialogs and floating panels */
#DlgTitleBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #TitleBackBegin, stop:1 #TitleBackEnd);
    border: none; border-bottom: 1px solid #Divider; }
#SysMin, #SysMax, #SysClose { border: none; background: transparent; border-radius: 10px; }
#SysMin:hover, #SysMax:hover { background: rgba(0, 0, 0, 30); }
#SysClose:hover { background: rgba(229, 72, 77, 60); }

/* ---- login dialog ------------------------------------------------------------------ */
#LoginDlg { background: #LoginBack; }
#LoginDlg QLabel { color: #StaticText; }
#UserName, #Password { padding: 0px 6px; }
#labelNoAccount { color: #MutedText; }
#LoginDlg #Licence { color: #MutedText; }

/* ---- home page ---------------------------------------------------------------------- */
#HomeWidget { background: #PageBack; }
#ButtonPannel { background: transparent; }
#ButtonPanelGroup { background: #PanelBack; border: 1px solid #Divider; border-radius: 6px;
    margin-top: 24px; font-weight: bold; }
#ButtonPanelGroup::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px; top: 4px;
    padding: 0px 4px; color: #StaticText; }
#ButtonPannelTip { color: #MutedText; padding-left: 14px; }
#PannelButton { color: #StaticText; background: transparent; border: none; border-radius: 8px; }
#PannelButton:hover { background: #LightAccent; color: #SelectedText; }

/* ---- first-run wizard, countdown, desktop alarm tip ---------------------------------- */
#labelTip { font-weight: bold; }
CWizardDlg, CWaitingWidget { border: 1px solid #Divider; }
#labelContent, #labelTimer { color: #StaticText; }
#labelTimer { color: #Accent; font-weight: bold; }
/* The OK beside such a Cancel looks as every OK does. */
#toolButtonCancel, #toolButtonOk, #toolButtonOK { color: #PanelBack; background: #Accent; border: none; border-radius: 4px; padding: 2px 14px; }
#toolButtonCancel:hover, #toolButtonOk:hover, #toolButtonOK:hover { background: #HoverAccent; }
#toolButtonCancel:pressed, #toolButtonOk:pressed, #toolButtonOK:pressed { background: #PressedAccent; }
#toolButtonCancel:disabled, #toolButtonOk:disabled, #toolButtonOK:disabled { background: #DisabledBack; color: #MutedText; }
#DesktopInfoTipWidget { background: #PanelBack; border: 1px solid #Divider; }

/* ---- device tree panel ------------------------------------------------------------- */
#DeviceTreeWidget { background: #PanelBack; border: none; border-right: 1px solid #Divider; }
#DeviceTreeFrame { background: #PanelBack; border: none; }
#DeviceTreeTitleButton { color: #StaticText; font-weight: bold;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #TitleBackBegin, stop:1 #TitleBackEnd);
    border: none; border-bottom: 1px solid #Divider; }
#DeviceTreeTitleButton:hover { background: #LightAccent; }
#DeviceTreeFrame QTreeView, #FileterTreeView, #ViewProjectTable {
    background: #PanelBack; border: none; outline: none;
    selection-background-color: #LightAccent; selection-color: #SelectedText;
}
#DeviceTreeFrame QTreeView::item:hover, #FileterTreeView::item:hover, #ViewProjectTable::item:hover { background: #PageBack; }
#DeviceTreeFrame QTreeView::item:selected, #FileterTreeView::item:selected, #ViewProjectTable::item:selected {
    background: #LightAccent; color: #SelectedText; }
#ViewProjectTable::item { padding: 2px 4px; }
#FileterWidget QLineEdit { padding-left: 4px; }

/* ---- common widgets ----------------------------------------------------------------- */
#qt_msgbox_label { color: #StaticText; }
#DrawerBoxItem { color: #StaticText; font-weight: bold; }
#PageDisabledForwordPic { background: rgba(255, 255, 255, 215); border: 1px solid #Divider; border-radius: 14px; }
#ItemOperationWidget { background: transparent; }
#ItemOperationWidget QToolButton { border: none; background: transparent; padding: 2px; border-radius: 3px; }
#ItemOperationWidget QToolButton:hover { background: #LightAccent; }

/* ---- live view ------------------------------------------------------------------------ */
#CVideoWnd { background-color: #PaneBack; }
#CVideoWidget { background-color: #MainTitleBackEnd; }
#CSubWidget { background-color: #MainTitleBackEnd; }
#VToolBtnPanel { background: #PanelBack; border: none; border-top: 1px solid #Divider; }
#VToolBtnPanelGroup { background: #PageBack; border: 1px solid #Divider; border-radius: 4px; margin: 0px; }
#VToolBtn { border: none; background: transparent; border-radius: 3px; }
#VToolBtn:hover { background: #LightAccent; }
#VToolBtn:pressed { background: #DisabledBack; }
#ToggleButton { border: none; background: transparent; }
#PtzCtrlPanel, #ColorControlWidget { background: #PanelBack; border: 1px solid #Divider; }
QFrame#PtzButtons { background: transparent; border: none; }
CCommandButton { background: #PageBack; border: 1px solid #Divider; }
CCommandButton:hover { background: #LightAccent; }
CCommandButton:pressed { background: #Accent; }
CCommandButton#PtzButtons { background: #DisabledBack; border: none; }
CCommandButton#PtzButtons:hover { background: #LightAccent; }
CCommandButton#PtzButtons:pressed { background: #Accent; }
CCommandButton#PtzButtons:disabled { background: #PanelBack; }
#CaptureDlg { background: #PageBack; }

/* ---- client accounts and tours ------------------------------------------------------ */
#AddUserButton, #AddTourNodeButton { border: none; background: transparent; image: url(@skinpath/buttons/add_tile.png); }
#AddUserButton:hover, #AddTourNodeButton:hover { background: #LightAccent; border-radius: 8px; }
#UserButton, #ButtonUserTag { border: none; background: transparent; }
#UserButton:hover { background: #LightAccent; border-radius: 40px; }
#TourNodeWnd { border: 1px solid #Divider; background: transparent; }
#TourNodeWnd:hover { border: 2px solid #Accent; }
