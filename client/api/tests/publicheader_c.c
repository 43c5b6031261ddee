/* The public header as a C caller reads it: it must compile as C, and a caller
 * switches on the named callback pairs. Built with the library, run by nobody. */
#include "kalvo_client.h"

int publicheader_c_pair_kind(int32_t type, int32_t code)
{
    switch (KALVO_CB_PAIR(type, code)) {
    case KALVO_CB_CONFIG_READ:
    case KALVO_CB_CONFIG_SAVED:
        return KALVO_CB_TYPE_CONFIG;
    case KALVO_CB_LOCAL_FAILURE:
        return KALVO_CB_PAIR_TYPE(KALVO_CB_LOCAL_FAILURE);
    default:
        return type == KALVO_CB_TYPE_ALARM ? KALVO_CB_TYPE_ALARM : KALVO_FAILED;
    }
}
