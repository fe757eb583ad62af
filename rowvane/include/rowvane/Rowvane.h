/*
** Rowvane: typed values, rows of values, column descriptors and rows as
** tab-separated text, for dynamic SQL over ODBC.
**
** Ownership in brief. A row owns its values; a value owns the string, date
** block or long-binary object its storage points to, and keeps owning it
** while null; a long-binary object owns its global memory block. Column
** descriptors own nothing. Text handed out as `const char*` points into a
** buffer of the object that produced it; each accessor says how long it
** stays valid.
**
** Threads. None inside: values, rows and recordsets are used from one thread
** at a time. Date conversions share one date object for the whole library.
**
** Failures are thrown by value as the nested enumerations
** CQueryVar::eException and CQueryVariant::eException; the platform's
** memory exception (CMemoryException*) passes through.
*/
#pragma once

#include <rowvane/Column.h>
#include <rowvane/Recordset.h>
#include <rowvane/Row.h>
#include <rowvane/Sink.h>
#include <rowvane/TabbedString.h>
#include <rowvane/Value.h>

namespace Rowvane {

/* Full version strings of the library (static text). */
extern const char* const RowvaneVersion;         /* file version "2.0.1.14" */
extern const char* const RowvaneProductVersion;  /* product version "2.0.1.28" */

}  // namespace Rowvane
