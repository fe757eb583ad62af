/*
** Columns: CQueryCol, the descriptor of one result column.
** Part of <rowvane/Rowvane.h>, which is the header to include.
*/
#pragma once

#include <platform/ODBCFieldInfo.h>
#include <rowvane/Value.h>

namespace Rowvane {

/*
** Describes one result column: a pair of references, to the column's value
** in the recordset's field row and to its field-information record. Owns
** neither; both must outlive the descriptor and stay where they are.
** A default descriptor refers to nothing and must not be read.
*/
class CQueryCol {
public:
    CQueryCol();
    CQueryCol(CQueryVar& value, CODBCFieldInfo& info);
    CQueryCol(const CQueryCol& other) = default;
    ~CQueryCol();
    CQueryCol& operator=(const CQueryCol& other);

    /* The referenced value itself: reading and assigning reach the row. */
    CQueryVar& Value();
    /*
    ** The column name, owned by the field-information record and valid while
    ** the record keeps that name: for a descriptor of CRowvane::Column, until
    ** the recordset's next Open.
    */
    const char* Name() const;
    short SQLType() const;          /* ODBC SQL type code */
    unsigned long Type() const;     /* the value's DBVT_* tag now (0 while null) */
    unsigned long Precision() const;
    short Scale() const;
    short IsNullable() const;       /* ODBC code: 0 no nulls, 1 nullable, 2 unknown */

protected:
    CQueryVar* m_pValue;
    CODBCFieldInfo* m_pFieldInfo;
};

}  /* namespace Rowvane */
