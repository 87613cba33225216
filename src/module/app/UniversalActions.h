#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QChar>
#include <QImage>
#include <QPointer>
#include <QString>

class QQuickItem;

namespace lumo {

class Multipart;
class Spinner;

class User;
using UserPtr = std::shared_ptr<User>;

// The module's hub of shared static actions: the busy overlay, language groups, and the small
// text, time and number helpers that screens and records share.
class UniversalActions {
public:
    static QString nameShorter(const QString& name) { return name; }
    // Hangul compatibility jamo or syllables.
    static bool hasKorean(const QString& text);
    static bool hasArabic(const QString& text);
    // Whole years from a birthday (ms since the Unix epoch) to today's UTC date; 21 when the
    // birthday is unknown (0 or not a number), never below 3.
    static int birthtdayToAge(double birthdayMs);
    // Server-made guest names ("Новенький …", "Незнакомец …") in the interface language.
    static QString nameTranslator(const QString& name);
    static QString getTimeleftString(double minutes, bool hoursOnly = false);
    static QString expShorter(int n, bool roundDown);
    // Not QChar::isSpace: the ordinary blank is not white space here.
    static bool isWhitespace(QChar c);
    static QString myTrim(const QString& text);
    // The app's page in the system settings, then the app ends with exit code 0.
    static void openApplicationSetting();
    // The gift shop for the signed-in user, or the sign-in sheet while signed out.
    static void buyGiftForYourself();
    // Makes `user` the addressee of the next chat line and swaps the prefix in the input.
    static void changedUser(const UserPtr& user, bool isPrivate);
    // "@@name " for a private line, "@name " for a public one; "" without a user or a name.
    static QString addresseePrefix(const UserPtr& user, bool isPrivate);

    // Collaborators the start-up installs: the gift shop (SwipeGiftShop, with its user) and
    // the process exit (QCoreApplication::exit by default). An empty gift shop is skipped.
    static void setShowGiftShop(std::function<void(const UserPtr&)> show);
    static void setExitApp(std::function<void(int code)> exit);

    // The penalty page the server demands. With a session the web platform is asked for the
    // page's address (one request at a time); a guest without one gets the guest page, addressed
    // by `guestId` when the server named one, else by the own id. `stopReconnect` clears allowRec.
    static void toOurSite(const QString& app = QStringLiteral("qlr"), bool stopReconnect = true,
                          const QString& redirect = {}, const QString& guestId = {});
    // Opens the waiting penalty page in the launcher's web view.
    static void goToFineUrl();
    static bool penaltyRequestPending();
    // The web platform's JSON-RPC body, members in the platform's order.
    static QByteArray inviteRequestBody(const QString& app, const QString& redirect,
                                        const QString& session);

    // "ru", "ar", "as" (Chinese, Japanese, Korean) or "en" for any other code.
    static QString checkLanguageGroup(const QString& code);

    // show: creates the busy overlay once, sets its visibility and puts it on top of the
    // application object's content; !show: removes it, and the next show makes a new one.
    static void progressDialog(bool show = true, bool visible = true);
    static Spinner* busy();

    // Where the overlay goes; the application object by default.
    static void setOverlayParent(QQuickItem* parent);

    // With the own store open: the drawer's recent rooms become the newest stored room.
    static void loadRoomsHistory();

    // Going idle in the background and coming back.
    static constexpr qint64 IDLE_AFTER_MS = 60000;
    struct IdleServices {
        std::function<void()> finishMyBroadcast; // RoomsManager
        // The four connections, in the order they close and open: main, stream, profiles,
        // previews. An empty one is skipped.
        std::function<void()> closeMain, closeStream, closeProfiles, closePreviews;
        std::function<void()> connectMain, connectStream, connectProfiles, connectPreviews;
        std::function<bool()> mainConnected;
    };
    static void setIdleServices(IdleServices services);
    // true: the app went to the background (idle 60000 ms later); false: it came back.
    static void deactivate(bool background);
    static void goDeactivate();
    static bool idlePending();

    // --- The profile: camera photo, gallery pick and the profile save ---

    // What the profile side asks of the platform and of parts built elsewhere; an empty hook
    // is skipped (a refused access, no picker).
    struct ProfileHooks {
        // Camera access for a photo, gallery access: the answer comes through the callback; a
        // refusal has already shown its banner.
        std::function<void(std::function<void(bool granted)>)> accessCameraForPhoto;
        std::function<void(std::function<void(bool granted)>)> accessGallery;
        std::function<bool()> canBrowseGallery;
        // Opens the picker; the bytes of the picked file come back, nothing on a cancel.
        std::function<void(std::function<void(const QByteArray& file)>)> pickPicture;
        std::function<void()> freeMemory;
        // The selfie dialog in its "avatar" state, completing into the photo builder.
        std::function<void()> showSelfie;
        std::function<void(const QString& category, const QString& action, const QString& label)>
            trackEvent;
    };
    static void setProfileHooks(ProfileHooks hooks);

    static constexpr int MIN_NICK_LENGTH = 3;

    static void realCam();
    static void galery(std::function<void(const QImage&)> callback = {});
    // A picked file as a bitmap; null with `error` set for one that is no picture, too large
    // or cut short.
    static QImage pickedPicture(const QByteArray& file, QString* error = nullptr);

    // Starts a save; false when the name is too short and nothing was sent. A save asked for
    // while one is under way runs once that one has its valid reply.
    static bool saveProfile();
    static bool editedProfile();
    static void setEditedProfile(bool edited);
    // The form of the save under way, or null.
    static const Multipart* form();
    static QString uploadUrl();

    // The parts of a save in their order, from the signed-in user and the photo builder.
    static void composeProfileForm(Multipart& form, const User& me, const QString& session);
    // The nickname as a whole URI is percent-encoded (RFC 2396).
    static QString encodeNick(const QString& nick);
    // Milliseconds to whole seconds, halves up; an unknown birthday is 0.
    static QString dobText(double birthdayMs);
    // Blanks, the white space of isWhitespace and no other removed at both ends.
    static QString trimNick(const QString& name);

    static void reset();
};

} // namespace lumo
