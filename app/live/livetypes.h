#pragma once

#include <QMetaType>

// What a pane or grid tool bar button asks for.
enum Btn_Type_EX : int {
    BTN_STOP = 0,
    BTN_RECORD = 1,
    BTN_CAPTURE = 2,
    BTN_AUDIO = 3,
    BTN_OPEN = 4,
    BTN_PLAY = 5,
    BTN_FAST = 6,
    BTN_SLOW = 7,
    BTN_CONFIG = 8,
};

// What a pane is told to show.
enum WndMessage_type : int {
    WND_MSG_POSITION = 0,
    WND_MSG_SPEED = 1,
    WND_MSG_INFO = 3,
    WND_MSG_OVERLAY = 4,
};

Q_DECLARE_METATYPE(Btn_Type_EX)
Q_DECLARE_METATYPE(WndMessage_type)
