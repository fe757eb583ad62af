// Reads the items whose name matches a LIKE pattern through a recordset
// class of its own, and looks up each one's note with CRowvane.
//
//   item_notes "Driver=SQLite3;Database=demo.db" "%e%"
#include <cstdio>

#include <platform/AfxDb.h>
#include <rowvane/Rowvane.h>
#include <tamsel/Recordset2.h>

using Rowvane::CRowvane;

namespace {

// SELECT id, name ... WHERE name LIKE ?: one text parameter, two columns,
// exchanged into members that hold the current row.
class CItemSet : public CRecordset2 {
public:
    explicit CItemSet(CDatabase* pDatabase) : CRecordset2(pDatabase)
    {
        m_nParams = 1;
        m_nFields = 2;
    }

    CString m_strPattern;  // sent at Open and at each Requery
    LONG m_nId = 0;
    CString m_strName;

    CString GetDefaultSQL() override { return "SELECT id, name FROM items WHERE name LIKE ? ORDER BY id"; }

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::inputParam);
        CTamsel::RFX_Text(pFX, "", m_strPattern, 40, SQL_VARCHAR, 0);
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_nId);
        CTamsel::RFX_Text(pFX, "name", m_strName, 40, SQL_VARCHAR, 0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: item_notes CONNECTION PATTERN\n");
        return 2;
    }
    try {
        CDatabase db;
        db.OpenEx(argv[1], CDatabase::noOdbcDialog);

        CItemSet items(&db);
        items.m_strPattern = argv[2];
        items.Open(CRecordset::forwardOnly, NULL, CRecordset::readOnly);

        CRowvane note(&db);
        note.Open(CRecordset::forwardOnly, "SELECT note FROM items WHERE id = ?L", CRecordset::readOnly);

        for (; !items.IsEOF(); items.MoveNext()) {
            note.Param(0) = items.m_nId;
            note.Requery();
            const char* text = "(no note)";
            if (!note.IsEOF() && !note.Field(0).IsNull())
                text = note.Field(0);
            std::printf("%d %s: %s\n", static_cast<int>(items.m_nId), static_cast<const char*>(items.m_strName), text);
        }
        return 0;
    } catch (CDBException* e) {
        std::fprintf(stderr, "database error: %s\n", static_cast<const char*>(e->m_strError));
        e->Delete();
        return 1;
    }
}
