/*
 * DhNet: what tests of the library's callers may set besides its own calls.
 */
#ifndef DHNETTEST_H
#define DHNETTEST_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On: each download's file is given the recording's whole size as it is made (sparse),
 * and what arrives is written from its start, as a library that reserves a file's room
 * first does. Off by default. */
void DhNet_SetReserveFilesForTest(bool on);

#ifdef __cplusplus
}
#endif

#endif
