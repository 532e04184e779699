// The texts the statutory engine reads from the payslip entries and settings.ini: amounts in
// ringgit and amounts as stored, a D.O.B, an identity card number and a wages setting, and the
// Proof ID read against a profile's passport (the input's text after its first line break). Any
// bytes are refused or give a value that reads back the same; an age is never outside 0..99,
// and never taken from a Proof ID that is the passport.
#include "statutory/contributions.h"
#include "statutory/identity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ems::statutory;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto sen = parse_ringgit(text)) {
        check(*sen >= 0);
        check(parse_ringgit(ringgit_text(*sen)) == sen);
    }
    // A stored amount: sen that read back the same, or a refusal with its reason.
    const auto stored = read_stored_amount(ems::Value(std::string(text)));
    if (const auto* sen = std::get_if<Sen>(&stored)) {
        check(*sen >= 0);
        const auto again = read_stored_amount(ems::Value(ringgit_text(*sen)));
        check(std::holds_alternative<Sen>(again) && std::get<Sen>(again) == *sen);
    } else {
        check(!std::get<StoredAmountFault>(stored).reason.empty());
    }
    // A space before it is trimmed away, and takes every text the whole way through the rule.
    const auto spaced = read_stored_amount(ems::Value(" " + std::string(text)));
    check(spaced.index() == stored.index());
    if (const auto* sen = std::get_if<Sen>(&stored))
        check(std::get<Sen>(spaced) == *sen);
    else
        check(std::get<StoredAmountFault>(spaced).reason ==
              std::get<StoredAmountFault>(stored).reason);
    if (const auto b = parse_dob(text)) {
        check(b->month >= 1 && b->month <= 12 && b->day >= 1 && b->day <= 31);
        check(age_in_month(*b, {b->year, b->month}) == -1);
    }
    for (const YearMonth month : {YearMonth{2025, 3}, YearMonth{2099, 12}}) {
        const auto age = age_for("", text, month);
        if (const auto* a = std::get_if<AgeSource>(&age))
            check(a->from_ic && a->age >= 0 && a->age <= 99);
        const auto either = age_for(text, text, month);
        if (const auto* a = std::get_if<AgeSource>(&either))
            check(a->age >= 0);
    }
    const size_t cut = text.find('\n');
    const std::string_view proof = text.substr(0, cut);
    const std::string_view passport = cut == std::string_view::npos ? "" : text.substr(cut + 1);
    const auto id = person_id(proof, passport, "ID");
    if (const auto* p = std::get_if<PersonId>(&id)) {
        if (p->kind == PersonId::Kind::ic) {
            check(p->ic.size() == 12 && p->ic.find_first_not_of("0123456789") == std::string::npos);
            const auto again = person_id(p->shown(), "", "");
            check(std::holds_alternative<PersonId>(again) && std::get<PersonId>(again).ic == p->ic);
        } else if (p->kind == PersonId::Kind::passport) {
            check(!p->passport.empty() && p->ic.empty());
            // The passport is never read as a date of birth.
            const auto age = age_for("", proof, {2025, 3}, passport);
            check(!std::holds_alternative<AgeSource>(age));
        }
    } else {
        check(!std::get<IdRefusal>(id).reason.empty());
    }
    const auto rule = parse_wages_rule("statutory/epf_wages", text);
    if (const auto* r = std::get_if<WagesRule>(&rule)) {
        const auto again = parse_wages_rule("statutory/epf_wages", r->text());
        check(std::holds_alternative<WagesRule>(again) &&
              std::get<WagesRule>(again).columns == r->columns);
        const PayslipAmounts a{100, 10, 1};
        check(r->of(a) > 0 && r->of(a) <= 111);
    }
    return 0;
}
