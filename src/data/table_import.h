#pragma once
// Filling an empty table from a CSV file, all or nothing: the whole file is read and every
// header name looked up before anything is written; then one prepared insert runs for every row
// inside one write transaction, which is committed only after the last row. A failure (or the
// program being killed) leaves the table as it was.
#include "data/csv_reader.h"
#include "data/db.h"
#include "data/session.h"

#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems {

struct ImportColumn {
    const char* header; // the name in the file's header line
    const char* column; // the table's column that receives it
};

struct TableImport {
    const char* table;
    std::vector<ImportColumn> columns; // in the order of the insert
    // Tables of records kept beside the table's rows by row id, emptied in the import's
    // transaction where they exist: an empty table has no row they could belong to, and the
    // imported rows take the ids again.
    std::vector<const char*> records_beside = {};
    // The table's column of the employee code, whose values may hold no control character (a
    // line break in a code would reach file names and mail headers); none: no such check.
    const char* code_column = nullptr;
};

// The 21 columns that the other payroll program's employee and payroll files share, from
// "employeecode" to "dateterminated", in the order in which both imports insert them.
const std::vector<ImportColumn>& shared_import_columns();

// A header name that the file lacks; the text is the name in single quotes ('noschild').
class MissingColumn : public std::runtime_error {
public:
    explicit MissingColumn(const std::string& name) : std::runtime_error("'" + name + "'") {}
};

// Whether the table holds at least one row (the imports write only into an empty table).
bool table_has_rows(SQLite::Database& db, const char* table);

// The file's field position for each of the import's columns, in insert order. When the file
// has data rows, the first column (in insert order) whose name the header lacks throws
// MissingColumn; a file without data rows needs none of them.
std::vector<size_t> import_positions(const csv::Table& file, const TableImport& spec);

// "insert into TABLE (c1, ...) values (?, ...)" with the import's columns.
std::string import_insert_sql(const TableImport& spec);

struct ImportOutcome {
    // The table was found holding rows once the write lock was taken (another program filled
    // it meanwhile); nothing was written.
    bool table_filled = false;
    size_t rows = 0;
};

// Who runs an import and from where, for its audit record: the file's name, size and SHA-256
// and the rows it gave, never the rows themselves.
struct ImportRecord {
    Session session;
    std::string action = "Import";
};

// Reads `path` and imports it into the table that `spec` names through `db`; a code that holds
// a control character refuses the whole file, naming its data row, writing two debugging
// echoes to `echo` (the values read, one row a line; then the whole table after the inserts)
// through one buffer. `progress` hears of the work done in thousandths. Throws on every failure,
// with nothing stored.
ImportOutcome import_csv(SQLite::Database& db, const TableImport& spec, const std::string& path,
                         std::ostream& echo, const ProgressFn& progress = {},
                         const ImportRecord& record = {});

} // namespace ems
