/*
** Declarations the library's sources share; not installed.
*/
#pragma once

#include <platform/DBVariant.h>

#include "rowvane/Value.h"

namespace Rowvane {

/* The date pattern of a new value and of a new row. */
constexpr char kDefaultDateFormat[] = "%d/%m/%Y %H:%M";

/* The text that stands for a null field in tabbed lines and row texts. */
constexpr char kNullMarker[] = "<NULL>";
constexpr int kNullMarkerLength = 6;

/* The value type a marker's letter fixes. */
static inline DWORD TagOfLetter(char letter)
{
    switch (letter) {
    case 'B': return DBVT_BOOL;
    case 'Y': return DBVT_UCHAR;
    case 'I': return DBVT_SHORT;
    case 'L': return DBVT_LONG;
    case 'F': return DBVT_SINGLE;
    case 'D': return DBVT_DOUBLE;
    case 'T': return DBVT_DATE;
    case 'C': return DBVT_STRING;
    default: return DBVT_BINARY;  /* 'X' */
    }
}

/* The storage kind that goes with a tag; a null tag goes with every kind. */
static inline int StorageOfTag(DWORD dwType)
{
    switch (dwType) {
    case DBVT_DATE: return CQueryVar::STORAGE_DATE;
    case DBVT_STRING: return CQueryVar::STORAGE_STRING;
    case DBVT_BINARY: return CQueryVar::STORAGE_BINARY;
    default: return CQueryVar::STORAGE_NONE;
    }
}

}  /* namespace Rowvane */
