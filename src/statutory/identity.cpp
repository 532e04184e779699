#include "statutory/identity.h"

#include <algorithm>

namespace ems::statutory {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

std::string PersonId::shown() const {
    if (kind == Kind::ic)
        return ic.substr(0, 6) + "-" + ic.substr(6, 2) + "-" + ic.substr(8);
    return passport;
}

std::string PersonId::label() const {
    return kind == Kind::passport ? "Passport No." : "IC No.";
}

std::variant<PersonId, IdRefusal> person_id(std::string_view proof_id,
                                            std::string_view profile_passport,
                                            std::string_view profile_country) {
    const std::string_view id = trimmed(proof_id), passport = trimmed(profile_passport);
    PersonId out;
    out.passport = std::string(passport);
    out.country = std::string(trimmed(profile_country));
    if (id.empty()) {
        out.kind = passport.empty() ? PersonId::Kind::none : PersonId::Kind::passport;
        return out;
    }
    // Checked before the IC form: a passport of digits only is still the passport.
    if (!passport.empty() && same_letters(id, passport)) {
        out.kind = PersonId::Kind::passport;
        return out;
    }
    std::string digits;
    bool ic_form = true;
    for (char c : id) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != ' ')
            ic_form = false;
    }
    if (ic_form && digits.empty()) {
        // Separators alone: no number was typed.
        out.kind = passport.empty() ? PersonId::Kind::none : PersonId::Kind::passport;
        return out;
    }
    if (ic_form) {
        if (digits.size() != 12)
            return IdRefusal{"'" + std::string(id) + "' is not 12 digits"};
        out.kind = PersonId::Kind::ic;
        out.ic = digits;
        return out;
    }
    return IdRefusal{"'" + std::string(id) +
                     "' is neither a Malaysian IC number nor the passport number of the statutory "
                     "profile" +
                     (passport.empty() ? std::string(" (which holds none)")
                                       : " ('" + std::string(passport) + "')")};
}

} // namespace ems::statutory
