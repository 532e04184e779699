#pragma once
// CSV files as the other payroll program exports them, for the import benchmark: its own column
// order with two columns the imports do not read, CRLF line ends, names with commas, quoted
// addresses of two lines, a designation with doubled quotes now and then. The same seed gives
// the same file.
#include "data/files.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ems::bench {

enum class CsvKind { Employees, Payroll };

inline std::string generate_import_csv(CsvKind kind, int rows, std::uint64_t seed = 42) {
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&state](std::uint64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % n;
    };
    static const char* const given[] = {"Ahmad", "Siti",  "Tan",    "Ravi", "Nurul",
                                        "Lim",   "Kumar", "Aisyah", "Wong", "Farid"};
    static const char* const family[] = {"bin Ismail", "binti Yusof", "Mei Ling", "a/l Muthu",
                                         "Hidayah",    "Chee Keong",  "Raj",      "binti Omar"};
    static const char* const designations[] = {"Clerk",           "Accountant", "Technician",
                                               "Sales Executive", "Driver",     "Supervisor"};
    static const char* const streets[] = {"Jalan Ampang", "Jalan Tun Razak", "Lorong Maarof",
                                          "Jalan Sultan Ismail", "Persiaran KLCC"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const bool payroll = kind == CsvKind::Payroll;
    std::string out;
    out.reserve(static_cast<size_t>(rows) * (payroll ? 320 : 300));
    out += "employeecode,name,ic,sex,designation,department,datejoin,dateterminated,address,"
           "monthlysalary,allowance,epfno,epf_employee,epf_employer,socsono,socso_employee,"
           "socso_employer,sip_employee,sip_employer,itaxno,itax_deduction,deduction,noschild,"
           "bankaccount";
    if (payroll)
        out += ",month,year,net_salary";
    out += "\r\n";
    char buf[512];
    const int employees = payroll ? 7000 : rows;
    for (int i = 0; i < rows; ++i) {
        const int e = i % employees;
        const int salary = 180000 + static_cast<int>(next(900000));
        const int allowance = static_cast<int>(next(50000));
        const int epf = salary * 11 / 100, epfr = salary * 13 / 100;
        const int socso = 1475 + static_cast<int>(next(1000)), socsor = socso * 35 / 10;
        const int sip = 590 + static_cast<int>(next(200));
        const int itax = static_cast<int>(next(60000));
        const bool comma_name = next(10) == 0;
        const bool quoted_title = next(50) == 0;
        const char* const first = given[next(10)];
        const char* const last = family[next(8)];
        const int ic_state = static_cast<int>(next(14)) + 1;
        const int ic_serial = static_cast<int>(next(10000));
        const char* const sex = next(2) ? "Male" : "Female";
        const char* const title = designations[next(6)];
        const int department = static_cast<int>(next(20));
        const int day = static_cast<int>(next(28)) + 1;
        const int month = static_cast<int>(next(12)) + 1;
        const int year = 2000 + static_cast<int>(next(24));
        const int house = static_cast<int>(next(300)) + 1;
        const char* const street = streets[next(5)];
        const int postcode = 50000 + static_cast<int>(next(9000));
        const int children = static_cast<int>(next(6));
        const int account = static_cast<int>(next(1000000000));
        int n = std::snprintf(
            buf, sizeof buf,
            "E%06d,%s%s %s%s,%06d-%02d-%04d,%s,%s%s%s,Dept %d,%02d/%02d/%d,,\"%d, %s\r\n%05d "
            "Kuala Lumpur\",%d.%02d,%d.%02d,EPF%08d,%d.%02d,%d.%02d,SOC%08d,%d.%02d,%d.%02d,"
            "%d.%02d,%d.%02d,SG %010d,%d.%02d,0.00,%d,%012d",
            e, comma_name ? "\"" : "", first, last, comma_name ? ", Jr\"" : "", 800101 + e % 99999,
            ic_state, ic_serial, sex, quoted_title ? "\"Senior \"\"" : "", title,
            quoted_title ? "\"\"\"" : "", department, day, month, year, house, street, postcode,
            salary / 100, salary % 100, allowance / 100, allowance % 100, 10000000 + e, epf / 100,
            epf % 100, epfr / 100, epfr % 100, 20000000 + e, socso / 100, socso % 100, socsor / 100,
            socsor % 100, sip / 100, sip % 100, sip / 100, sip % 100, 300000000 + e, itax / 100,
            itax % 100, children, account);
        out.append(buf, static_cast<size_t>(n));
        if (payroll) {
            const int net = salary + allowance - epf - socso - sip - itax;
            n = std::snprintf(buf, sizeof buf, ",%s,%d,%d.%02d", months[(i / employees) % 12],
                              2010 + i / employees / 12, net / 100, net % 100);
            out.append(buf, static_cast<size_t>(n));
        }
        out += "\r\n";
    }
    return out;
}

inline void write_import_csv(const std::string& path, CsvKind kind, int rows) {
    write_file_atomically(path, generate_import_csv(kind, rows), shared_file_mode());
}

} // namespace ems::bench
