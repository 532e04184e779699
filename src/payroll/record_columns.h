#pragma once
// A record table's columns from a module's list of column definitions.
#include "kit/record_table.h"
#include "payroll/payroll_register.h"

#include <vector>

namespace ems::payroll {

inline std::vector<kit::Column> record_columns(const std::vector<ColumnDef>& defs) {
    std::vector<kit::Column> out;
    for (const auto& c : defs)
        out.push_back({QString::fromStdString(c.id), QString::fromStdString(c.heading), c.width});
    return out;
}

} // namespace ems::payroll
