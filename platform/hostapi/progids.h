#pragma once

// The ProgIDs by which the host's components and the modules' public classes are created.
// The modules create with them, the host registers under them: one spelling for both, so
// that a component cannot be registered under one name and asked for under another.
namespace platform::hostapi::progid {

// The modules' public classes, served by their plug-ins.
inline constexpr const char* kStartupWiz = "FinoraStartUpWizLib.StartupWiz";
inline constexpr const char* kSystemSetup = "FinoraSystemsetup.setup";

// The host's components.
inline constexpr const char* kCloudClient = "kor24doclib.client";
inline constexpr const char* kJsonHelper = "Kor24DocLib.JSonHelper";
inline constexpr const char* kDocHandler = "kf_kdsdochandlerlib.kf_kdsdochandler";
inline constexpr const char* kGeneralLibrary = "kf_korLibraryLib.kf_korLibrary";
inline constexpr const char* kUserAdmin = "kf_UserAdmLib.kf_useradm";
inline constexpr const char* kIconManager = "kIconManagerlib.kIconManager";
inline constexpr const char* kAccountAdmin = "KorAccountAdmin.AccountAdmin";
inline constexpr const char* kPatchService = "kPatchServiceLib.kPatchService";
inline constexpr const char* kCrypt = "korcryptlib.korcrypt";
// The stored passwords' crypt component, an outside class like the key pair generator below.
inline constexpr const char* kPasswordCrypt = "KorCrypt.PasswordCrypt";
inline constexpr const char* kMenuHandler = "kribbonhandlerlib.kribbonhandler";
inline constexpr const char* kListHelper = "kcjhelperlib.kcjhelper";
inline constexpr const char* kDoc2Db = "kdoc2dblib.kdoc2db";
// The key pair generator is an outside class without a ProgID of the host's; it is
// created by this name all the same, so that the host may serve it like the others.
inline constexpr const char* kKeyPair = "KorKeyPair.KeyPair";
// The audit trail of changes to the agreements (who, when, from where, what).
inline constexpr const char* kAuditTrail = "KorAudit.AuditTrail";

}  // namespace platform::hostapi::progid

// The host's .NET types, created through the session's NetBridge: an assembly in the
// "KorAssemblies" folder of the host's program folder, and its type and method.
namespace platform::hostapi::nettype {

inline constexpr const char* kMailAssembly = "Kor.Mailing.dll";
inline constexpr const char* kMailService = "Kor.Mailing.MailService";
inline constexpr const char* kMailMethod = "SendMail";

}  // namespace platform::hostapi::nettype
