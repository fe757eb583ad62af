// Records of a CSV or TSV file, read by PostgreSQL's rules.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace cli {

// The input cannot be read as records; the text says where and why.
struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Field {
    std::string text;
    bool null = false;
};

class RecordReader {
public:
    // Reads `in` (not owned, open for reading) as csv or tsv; a field
    // equal to `null` (unquoted, in csv) is NULL.
    RecordReader(std::FILE* in, Format format, const std::string& null);

    // The next record's fields, into `fields` (resized, their buffers
    // reused). False at the end of the input. Throws RecordError for a
    // read error or a quoted field that is never closed.
    bool Next(std::vector<Field>& fields);
    // The line the record read last starts on, from 1.
    long Line() const { return m_recordLine; }

private:
    // The next byte without taking it, or EOF.
    int Peek()
    {
        if (m_at == m_size && !Fill())
            return EOF;
        return static_cast<unsigned char>(m_buffer[m_at]);
    }
    // Appends the input up to the first byte `stop` accepts, takes that
    // byte and returns it; EOF at the end of the input.
    template <class Stop>
    int AppendUntil(std::string& out, Stop stop)
    {
        for (;;) {
            if (m_at == m_size && !Fill())
                return EOF;
            const size_t from = m_at;
            while (m_at < m_size && !stop(m_buffer[m_at]))
                ++m_at;
            out.append(&m_buffer[from], m_at - from);
            if (m_at < m_size)
                return static_cast<unsigned char>(m_buffer[m_at++]);
        }
    }
    bool Fill();
    void SkipBom();
    bool NextCsv(std::vector<Field>& fields);
    void ReadQuoted(std::string& text);
    bool NextTsv(std::vector<Field>& fields);
    static void Unescape(std::string& text);

    std::FILE* m_in;
    Format m_format;
    std::string m_null;
    std::vector<char> m_buffer;
    size_t m_at = 0, m_size = 0;
    long m_line = 1;
    long m_recordLine = 0;
};

}  // namespace cli
