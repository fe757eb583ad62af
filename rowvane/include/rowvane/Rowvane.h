/*
** Rowvane: typed values, rows of values, column descriptors, a recordset
** for dynamic SQL over ODBC, and rows as tab-separated text. This is the one
** header to include; it brings the headers of the families:
**
**   <rowvane/Value.h>         CQueryVar, one typed value; SQL_NULL
**   <rowvane/Row.h>           CQueryVariant, a row of values
**   <rowvane/Column.h>        CQueryCol, one result column's descriptor
**   <rowvane/Recordset.h>     CRowvane, the recordset
**   <rowvane/Sink.h>          IRowvaneEventSink, the recordset's observers
**   <rowvane/BulkWriter.h>    CBulkWriter, one typed-marker statement run
**                             for many rows at once
**   <rowvane/TabbedString.h>  CTabbedString, a record as one line
**   <rowvane/SqlLexer.h>      CSqlLexer, the spans of an SQL text; the ends
**                             of a script's statements
**
** Ownership in brief. A row owns its values; a value owns the string, date
** block or long-binary object its storage points to, and keeps owning it
** while null; a long-binary object owns its global memory block. Column
** descriptors own nothing. Text handed out as `const char*` points into a
** buffer of the object that produced it; each accessor says how long it
** stays valid.
**
** Threads. None inside: one object is used by one thread at a time, and
** different threads with different connections and objects are fine. Date
** conversions share one date object per thread.
**
** Exceptions. Every failure is thrown as one of these; each accessor says
** which of them it throws.
**   CDBException*                by pointer (free it with Delete()): an
**                                error of the database, the driver or the
**                                platform recordset, and the recordset's own
**                                refusals; m_strStateNativeOrigin starts
**                                "State:" and the SQLSTATE, m_strError holds
**                                the message. The library's own states
**                                are 54000 (too many markers) and HY000
**                                (CBulkWriter: a text without markers);
**                                the platform's own include 08003 (no
**                                connection), HY010 (not open, or Update
**                                without an edit),
**                                HY106 and HY109 (a move the cursor cannot
**                                make, no current row), HY024 (open type),
**                                07009 (columns) and HY000 (no SQL text, an
**                                edit it refuses, or an edit that hit no row
**                                or several).
**   CQueryVar::eException        by value: eTypeMismatch (a conversion the
**                                value's type does not offer, a value a
**                                typed parameter or an edited column cannot
**                                take), eOutOfRange (an index or a name that
**                                is not there).
**   CQueryVariant::eException    by value: eTooLong (binary data over 32,767
**                                bytes as text), eOutOfRange (a tabbed line
**                                without the field asked for).
**   CMemoryException*            by pointer (Delete() it): the platform
**                                could not allocate (strings, arrays, lists,
**                                global memory blocks).
**   std::bad_alloc               the storage object of a string, date or
**                                binary value could not be allocated.
** Whatever a sink throws passes through the notifying call unchanged, once
** that call has done its work; the recordset's destructor drops it.
**
** Guarantees. A refused or failed call leaves every value valid: its tag
** always goes with its storage, so it reads back as its old content or as
** null, and it can be assigned and destroyed. An integer is never wrapped:
** one a marker, an edited column or a long value cannot hold throws
** eTypeMismatch before anything is sent or written. A Move either completes
** or leaves the current row as it was; only a failure of the driver or of
** memory once the fetch is under way, when the row is already overwritten
** in part, leaves no current row instead (see Move). Move, Requery, Update
** and Delete say what each throws.
*/
#pragma once

#include <rowvane/BulkWriter.h>
#include <rowvane/Column.h>
#include <rowvane/Recordset.h>
#include <rowvane/Row.h>
#include <rowvane/Sink.h>
#include <rowvane/SqlLexer.h>
#include <rowvane/TabbedString.h>
#include <rowvane/Value.h>

namespace Rowvane {

/* Full version strings of the library (static text). */
extern const char* const RowvaneVersion;         /* file version "2.0.1.14" */
extern const char* const RowvaneProductVersion;  /* product version "2.0.1.28" */

}  /* namespace Rowvane */
