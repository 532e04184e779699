#pragma once
// Who a payroll row's Proof ID names: a Malaysian identity card number, or the passport of a
// foreign worker as the statutory profile holds it. Every reader of the Proof ID (the age rule,
// the agency files, the e-payslip and its password, the payment list) goes through this one
// rule, so that a passport typed where the IC goes is read the same way everywhere.
#include <string>
#include <string_view>
#include <variant>

namespace ems::statutory {

struct PersonId {
    enum class Kind {
        none,    // neither a Proof ID nor a passport number stored
        ic,      // a Malaysian identity card number
        passport // the profile's passport (typed as the Proof ID, or the Proof ID left empty)
    };
    Kind kind = Kind::none;
    std::string ic;       // the IC's 12 digits (separators dropped); empty for a passport
    std::string passport; // the passport number as the profile stores it, trimmed
    std::string country;  // the profile's country code, trimmed
    // The number to print: the IC as 900101-14-5678, or the passport.
    std::string shown() const;
    // "IC No." or "Passport No.".
    std::string label() const;
};

// Why a Proof ID cannot be read, for the list to mend: "'X' is not 12 digits", "'X' is neither
// a Malaysian IC number nor ...".
struct IdRefusal {
    std::string reason;
};

// The Proof ID read against the profile's passport number and country code. Digits with '-' or
// blanks are an IC number, which must have 12 digits; a text that equals the profile's passport
// (blanks around either and letter case aside) is that passport; an empty Proof ID falls back on
// the profile's passport. Anything else is refused: neither an IC number nor the passport.
std::variant<PersonId, IdRefusal> person_id(std::string_view proof_id,
                                            std::string_view profile_passport,
                                            std::string_view profile_country);

} // namespace ems::statutory
