// The launcher bridge's handling of the launcher's sign-in results on the module's root.
#include "AppFixture.h"

#include "events/AccountsEvent.h"
#include "module/app/ApiMobile.h"
#include "module/core/session/FMSRequest.h"
#include "module/models/My.h"

using lumo::Lumo;
using namespace Qt::StringLiterals;

namespace {

struct SignInCase {
    const char* name;
    bool success;
    const char* session;
    const char* social;
    bool logined;
    bool temporary;
    bool delayAuth; // the main connection is down: the log-in waits for it
};
void PrintTo(const SignInCase& c, std::ostream* os) { *os << c.name; }

class SignInResult : public AppFixture, public ::testing::WithParamInterface<SignInCase> {
protected:
    void TearDown() override
    {
        AppFixture::TearDown();
        lumo::FMSRequest::reset();
    }
};

TEST_P(SignInResult, SetsTheSessionAndTheSignedInState)
{
    const SignInCase& c = GetParam();
    english({});
    startApp();
    auto* bridge = qobject_cast<lumo::ApiMobile*>(Lumo::api());
    ASSERT_NE(bridge, nullptr);
    lumo::My::setTemporaryAccount(!c.temporary);

    using zb::events::AccountsEvent;
    AccountsEvent result(c.success ? AccountsEvent::ON_AUTH_SUCCESS : AccountsEvent::ON_AUTH_FAILED,
                         QString::fromLatin1(c.session), 1.0, QString::fromLatin1(c.social));
    zb::events::dispatch(stage, result);

    EXPECT_EQ(lumo::FMSRequest::session(), QString::fromLatin1(c.session));
    EXPECT_EQ(lumo::FMSRequest::session().isNull(), !c.success) << "signed out is a null session";
    EXPECT_EQ(bridge->launchParameters().value(u"session_id"_s).toString(), QString::fromLatin1(c.session));
    EXPECT_EQ(Lumo::logined(), c.logined);
    if (c.success) {
        EXPECT_EQ(lumo::My::temporaryAccount(), c.temporary);
    }
    EXPECT_EQ(lumo::FMSRequest::delayAuth(), c.delayAuth);
    EXPECT_FALSE(lumo::FMSRequest::checkConnection());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInResult,
    ::testing::Values(SignInCase{"Guest", true, "gu-1", "gu", true, true, true},
                      SignInCase{"Network", true, "vk-1", "vk", true, false, true},
                      SignInCase{"EmptySession", true, "", "gu", false, false, false},
                      SignInCase{"FailedWhileSignedOut", false, "", "", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
