/*
 * Checks the markup and links of the rules popup, and the steps by which the terms wizard records
 * an acceptance. The Rules fixture feeds the popup through lambdas that read the fixture's fields
 * at the moment of the call, so a test changes a field and builds another popup without installing
 * anything again. Link actions and opened addresses are collected in taps and opened. The
 * TermsWizard fixture signs in by opening a store under a user's id, then clicks through the pages
 * and checks the memory flag, the stored flag and the follow-up callback.
 */
#include "OverlayFixture.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/profiles/moderation/RulesPopup.h"
#include "module/profiles/moderation/Terms.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/store/Store.h"

using namespace Qt::StringLiterals;

namespace {

// The rules popup's inputs as a test sets them: the session, the bundle and the tips' links.
class Rules : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        RulesPopup::installServices({
            .rulesText = [this] { return rules; },
            .links =
                [this] {
                    // The keys are the names that stand between percent signs in the bundle texts.
                    // Each maps to the label to show and the action to run.
                    QHash<QString, RulesLink> out;
                    out.insert(u"for_exp_btn"_s, {u"rate us"_s, [this] { taps << u"rate"_s; }});
                    out.insert(u"share_for_exp_btn"_s,
                               {u"share <now>"_s, [this] { taps << u"share"_s; }});
                    return out;
                },
            .logined = [this] { return logined; },
            .text = [this](const QString& key) { return bundle.value(key, key); },
            .openUrl = [this](const QString& url) { opened << url; },
        });
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }

    bool logined = true;
    QString rules;
    // These texts cover three cases: a placeholder with a link, a bare ampersand that must be
    // escaped, and a placeholder with no link, which ends up as the plain word newcomer_bonus.
    QHash<QString, QString> bundle{
        {u"maintain_app_for_exp_new"_s, u"Rate the app: %for_exp_btn% & win"_s},
        {u"share_for_exp_cron"_s, u"Share %share_for_exp_btn%%newcomer_bonus%"_s},
    };
    QStringList taps, opened;
};

TEST_F(Rules, FreeExperienceListByWhatIsDone)
{
    // A link's target is "event:" followed by its key. Labels are escaped too, so "share <now>"
    // comes out with &lt; and &gt; instead of opening a tag.
    const QString rate = u"• Rate the app: <a href=\"event:for_exp_btn\">rate us</a> &amp; win"_s;
    const QString share =
        u"• Share <a href=\"event:share_for_exp_btn\">share &lt;now&gt;</a>newcomer_bonus"_s;
    struct Row {
        const char* name;
        bool logined;
        QVariantMap done;
        QString markup;
        QStringList links;
    };
    // A flag set to false counts the same as one that is absent, as the "shared" row shows with
    // markAND. Two items are parted by a blank line, and the finished list has none at its end.
    const Row rows[] = {
        {"signed out", false, {}, {}, {}},
        {"nothing done",
         true,
         {},
         rate + u"\n\n"_s + share,
         {u"for_exp_btn"_s, u"share_for_exp_btn"_s}},
        {"rated", true, {{u"markAND"_s, true}}, share, {u"share_for_exp_btn"_s}},
        {"shared", true, {{u"share"_s, true}, {u"markAND"_s, false}}, rate, {u"for_exp_btn"_s}},
        {"both done", true, {{u"share"_s, true}, {u"markAND"_s, true}}, {}, {}},
    };
    for (const Row& r : rows) {
        logined = r.logined;
        QHash<QString, RulesLink> used;
        EXPECT_EQ(RulesPopup::freeExpMarkup(r.done, &used), r.markup) << r.name;
        QStringList keys = used.keys();
        // QHash gives its keys in no fixed order, so they are sorted before the comparison.
        keys.sort();
        EXPECT_EQ(keys, r.links) << r.name;
    }
    QHash<QString, RulesLink> used;
    // A single item does end with the blank line that the whole list lacks. With no placeholder in
    // the text, the link map stays empty.
    EXPECT_EQ(RulesPopup::freeExpItem(u"plain <text>"_s, {}, used), u"• plain &lt;text&gt;\n\n"_s);
    EXPECT_TRUE(used.isEmpty());
}

TEST_F(Rules, RulesMarkupKeepsOnlyHttpsAnchors)
{
    // An anchor is kept when its target is https and href is its only attribute. With a javascript
    // or http target the tag goes and its text stays. An upper-case anchor is rewritten in lower
    // case and loses the bold tag inside it. The anchor with an extra onclick is not recognised,
    // so it is escaped and shown as text.
    const std::pair<QString, QString> rows[] = {
        {u"• Be nice\n\n• Rate <a href=\"https://store.test/app?id=1\">here</a>"_s,
         u"• Be nice\n\n• Rate <a href=\"https://store.test/app?id=1\">here</a>"_s},
        {u"<a href=\"javascript:alert(1)\">x</a>"_s, u"x"_s},
        {u"<a href=\"http://plain.test/\">y</a>"_s, u"y"_s},
        {u"<A HREF=\"https://s.test/\"><b>bold</b></a>"_s,
         u"<a href=\"https://s.test/\">bold</a>"_s},
        {u"<img src=x onerror=1> & <a href=\"https://s.test/\" onclick=\"x\">z</a>"_s,
         u"&lt;img src=x onerror=1&gt; &amp; &lt;a href=&quot;https://s.test/&quot; "
         u"onclick=&quot;x&quot;&gt;z&lt;/a&gt;"_s},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(RulesPopup::rulesMarkup(in), out) << qPrintable(in);
}

TEST_F(Rules, PopupBuildsOnceAndRunsItsLinks)
{
    rules = u"• One\n\n• Two <a href=\"https://s.test/r\">store</a>"_s;
    // With sharing marked as done, only the rating item is left in the list, and so only its link
    // is live.
    Settings::actionsForExp = QVariantMap{{u"share"_s, true}};
    auto* popup = new RulesPopup;
    // These popups are never put on the overlay stack, so the owner is what deletes them.
    popup->setParent(&owner);
    EXPECT_TRUE(popup->freeExpVisible());
    EXPECT_EQ(RulesPopup::allLinks().keys(), QStringList{u"for_exp_btn"_s});
    // An event link runs its action only if its key is in the current list, and an https link goes
    // to openUrl. The file link does neither, so one tap and one opened address remain.
    popup->linkActivated(u"event:for_exp_btn"_s);
    popup->linkActivated(u"event:share_for_exp_btn"_s); // not in this list
    popup->linkActivated(u"https://s.test/r"_s);
    popup->linkActivated(u"file:///etc/passwd"_s);
    EXPECT_EQ(taps, QStringList{u"rate"_s});
    EXPECT_EQ(opened, QStringList{u"https://s.test/r"_s});

    // The hovered anchor alone is underlined, every anchor in the link colour.
    const QString styled = RulesPopup::styled(popup->text(), u"https://s.test/r"_s);
    EXPECT_TRUE(styled.contains(u"color:#018598;text-decoration:underline"_s));
    EXPECT_FALSE(RulesPopup::styled(popup->text()).contains(u"underline"_s));

    // Building the guest popup replaces the static link map, which is why allLinks turns empty.
    // The rules text stays equal, so the free experience part is kept apart from text().
    logined = false;
    auto* guest = new RulesPopup;
    guest->setParent(&owner);
    EXPECT_FALSE(guest->freeExpVisible());
    EXPECT_TRUE(RulesPopup::allLinks().isEmpty());
    EXPECT_EQ(guest->text(), popup->text());
}

// The wizard against a per-user store and the gate's next step.
class TermsWizard : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        // setConfirmed stands for the acceptance held in memory, apart from the one written to the
        // user's store.
        Terms::installServices({
            .setConfirmed = [this](bool v) { confirmed = v; },
            .stuffUrl = [](const QString& n) -> QString {
                return u"https://img.test/stuff/"_s + n;
            },
            .text = {},
        });
        signIn(u"alice"_s);
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // Swaps only the store. Opening the same id again must bring back what was saved under it.
    void signIn(const QString& id) { My::setLso(zb::store::Store::open(id)); }
    Terms* show()
    {
        auto* terms = new Terms;
        // Set before the wizard is shown, and counted rather than flagged so that a second call
        // would be noticed.
        terms->callBack = [this] { ++started; };
        PopUper::show(terms);
        return terms;
    }

    // As a member it exists before SetUp opens the first store.
    zb::test::TempDataDir data;
    bool confirmed = false;
    int started = 0;
};

TEST_F(TermsWizard, ThreeConfirmsStoreTheAcceptanceAndGoOn)
{
    // Confirming the last page closes the wizard, and a QPointer turns null if the object is
    // deleted.
    QPointer<Terms> terms = show();
    QStringList pages{terms->page()}, pictures{terms->pictureUrl()};
    terms->infoClicked();
    pages << terms->page();
    pictures << terms->pictureUrl();
    terms->infoClicked();
    pages << terms->page();
    pictures << terms->pictureUrl();
    EXPECT_EQ(pages, Terms::states());
    EXPECT_EQ(pictures.last(), u"https://img.test/stuff/tut_03"_s);
    // Checked after two clicks, on the last page: turning pages alone must neither accept nor go
    // on.
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(confirmed);
    terms->infoClicked();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(My::lso()->value(u"termsConfirmed"_s).toBool());
    EXPECT_TRUE(PopUper::popups().isEmpty()) << "the wizard closed";

    // Another user on this device has not accepted.
    signIn(u"bob"_s);
    EXPECT_FALSE(My::lso()->contains(u"termsConfirmed"_s));
    signIn(u"alice"_s);
    EXPECT_TRUE(My::lso()->value(u"termsConfirmed"_s).toBool());
}

TEST_F(TermsWizard, ClosingOnAnyPageStoresNothing)
{
    // Zero, one and two turns close the wizard on each of its three pages. A third turn would
    // already be the acceptance.
    for (int turns = 0; turns < 3; ++turns) {
        Terms* terms = show();
        EXPECT_EQ(terms->page(), u"sexual"_s) << "each showing starts on the first page";
        for (int i = 0; i < turns; ++i)
            terms->infoClicked();
        terms->closeClicked();
        EXPECT_TRUE(PopUper::popups().isEmpty());
        EXPECT_EQ(started, 0);
        EXPECT_FALSE(confirmed);
        EXPECT_FALSE(My::lso()->contains(u"termsConfirmed"_s));
    }
}

TEST_F(TermsWizard, SignedOutAcceptanceStaysInMemory)
{
    // With no store open there is nowhere to write the flag, and the wizard must still confirm and
    // go on.
    My::setLso(nullptr);
    Terms* terms = show();
    terms->setPage(u"underage"_s);
    // An unknown page name leaves the page as it was, so the single click that follows still lands
    // on the last page and accepts.
    terms->setPage(u"nowhere"_s);
    EXPECT_EQ(terms->page(), u"underage"_s);
    terms->infoClicked();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(started, 1);
}

} // namespace
