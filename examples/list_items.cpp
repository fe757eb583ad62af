// Opens a query with typed markers, walks the rows and prints them.
//
//   list_items "Driver=SQLite3;Database=demo.db" 20
#include <cstdio>
#include <cstdlib>

#include <platform/Database.h>
#include <platform/DBException.h>
#include <rowvane/Rowvane.h>

using Rowvane::CRowvane;
using Rowvane::CTabbedString;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: list_items CONNECTION MAXPRICE\n");
        return 2;
    }
    try {
        CDatabase db;
        db.OpenEx(argv[1], CDatabase::noOdbcDialog);

        CRowvane rs(&db);
        rs.Param(0) = std::atof(argv[2]);  // values set before Open reach the first execution
        rs.Open(CRecordset::forwardOnly, "SELECT id, name, price, note FROM items WHERE price < ?D ORDER BY id",
                CRecordset::readOnly);

        for (; !rs.IsEOF(); rs.MoveNext()) {
            long id = rs.Field(0);
            const char* name = rs.Field("name");  // valid until the value's next text conversion
            double price = rs.Field(2);
            std::printf("%ld %s %.2f%s\n", id, name, price, rs.Field(3).IsNull() ? " (no note)" : "");
        }

        rs.Requery();  // again from the first row, as one tabbed line each
        for (CTabbedString line; !rs.IsEOF(); rs.MoveNext()) {
            line = rs;
            std::printf("%s\n", static_cast<const char*>(line));
        }
        return 0;
    } catch (CDBException* e) {
        std::fprintf(stderr, "database error: %s\n", static_cast<const char*>(e->m_strError));
        e->Delete();
        return 1;
    }
}
