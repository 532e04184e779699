// The one rule that reads a Proof ID as an IC number or as the statutory profile's passport.
#include "statutory/identity.h"

#include <gtest/gtest.h>

using namespace ems::statutory;

namespace {

TEST(PersonId, AProofIdIsAnIcTheProfilesPassportOrRefused) {
    using Kind = PersonId::Kind;
    struct Case {
        std::string proof_id, passport;
        Kind kind;
        std::string shown; // for a refusal: the reason
    };
    const std::vector<Case> cases = {
        {"850314-10-5522", "", Kind::ic, "850314-10-5522"},
        {" 850314 10 5522 ", "A1234567", Kind::ic, "850314-10-5522"},
        {"850314105522", "", Kind::ic, "850314-10-5522"},
        // The passport typed where the IC goes, in any letter case and with blanks.
        {"a1234567", "A1234567", Kind::passport, "A1234567"},
        {" A1234567 ", " A1234567", Kind::passport, "A1234567"},
        // A passport of digits alone is still the passport, though it looks like an IC.
        {"910203445566", "910203445566", Kind::passport, "910203445566"},
        // Nothing typed: the profile's passport, else no identity at all.
        {"", "C4455667", Kind::passport, "C4455667"},
        {"--", "", Kind::none, ""},
        {"", "", Kind::none, ""},
    };
    for (const Case& c : cases) {
        const auto read = person_id(c.proof_id, c.passport, "ID");
        ASSERT_TRUE(std::holds_alternative<PersonId>(read)) << c.proof_id;
        const PersonId& id = std::get<PersonId>(read);
        EXPECT_EQ(id.kind, c.kind) << c.proof_id;
        if (c.kind != Kind::none) {
            EXPECT_EQ(id.shown(), c.shown) << c.proof_id;
        }
        EXPECT_EQ(id.country, "ID");
        EXPECT_EQ(id.label(), c.kind == Kind::passport ? "Passport No." : "IC No.");
    }
    const std::vector<Case> refused = {
        {"85031410552", "", Kind::none, "'85031410552' is not 12 digits"},
        {"B1234567", "A1234567", Kind::none,
         "'B1234567' is neither a Malaysian IC number nor the passport number of the statutory "
         "profile ('A1234567')"},
        {"B1234567", "", Kind::none,
         "'B1234567' is neither a Malaysian IC number nor the passport number of the statutory "
         "profile (which holds none)"},
    };
    for (const Case& c : refused) {
        const auto read = person_id(c.proof_id, c.passport, "");
        ASSERT_TRUE(std::holds_alternative<IdRefusal>(read)) << c.proof_id;
        EXPECT_EQ(std::get<IdRefusal>(read).reason, c.shown);
    }
}

} // namespace
