/*
 * Supplies each message-dialog button's object name, caption and modal result, one row per
 * TPghMsgDlgBtn value in enum order, with Help returning mrNone.
 */
#include "runtime/services/msg_dlg_types.h"

namespace pgh {

const TPghMsgDlgBtnInfo kPghMsgDlgBtnInfo[kPghMsgDlgBtnCount] = {
    {"Yes", "&Yes", 6},
    {"No", "&No", 7},
    {"OK", "OK", 1},
    {"Cancel", "Cancel", 2},
    {"Abort", "&Abort", 3},
    {"Retry", "&Retry", 4},
    {"Ignore", "&Ignore", 5},
    {"All", "&All", 8},
    {"NoToAll", "N&o to All", 9},
    {"YesToAll", "Yes to &All", 10},
    {"Help", "&Help", mrNone},
};

}  // namespace pgh
