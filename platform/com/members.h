#pragma once

// The member names of the object layer: by which the modules call the host's components,
// by which the host calls the modules' public classes, and by which every late-bound object
// (a record table, a control, a form) is reached. Callers pass them to Invoke, dispatchers match them
// with MemberIs (case-insensitive, as late binding is): one spelling for both sides, so a
// member cannot be served under one name and called under another. The names keep the
// letter case their callers have always used.
namespace platform::com::members {

// Members that several objects have, each under the same name.
inline constexpr const char* kus = "us";  // the host's session, handed to the object
inline constexpr const char* km_error = "m_error";
inline constexpr const char* kInit = "Init";
inline constexpr const char* kValue = "Value";
inline constexpr const char* kName = "Name";

// The host's session and what hangs off it.
namespace session {
inline constexpr const char* kgetprop = "getprop";
inline constexpr const char* kdb = "db";
inline constexpr const char* kstdlib = "stdlib";
inline constexpr const char* kNetBridge = "NetBridge";
}  // namespace session

namespace db_connection {
inline constexpr const char* kdefaultdatabase = "defaultdatabase";
// A property object by name; its own members are kName and kValue.
inline constexpr const char* kProperties = "Properties";
}  // namespace db_connection

namespace host_db {
inline constexpr const char* kgetsql = "getsql";
inline constexpr const char* kExecute = "Execute";
inline constexpr const char* kconnection1 = "connection1";
inline constexpr const char* kRecordsAffected = "RecordsAffected";
inline constexpr const char* kBeginTrans = "BeginTrans";
inline constexpr const char* kCommitTrans = "CommitTrans";
inline constexpr const char* kRollbackTrans = "RollbackTrans";
inline constexpr const char* kInTransaction = "InTransaction";
}  // namespace host_db

namespace host_stdlib {
inline constexpr const char* kgetlayout = "getlayout";
inline constexpr const char* kgetrecords = "getrecords";
inline constexpr const char* ksaverecordbysql = "saverecordbysql";
inline constexpr const char* kgetlastcreatedid = "getlastcreatedid";
inline constexpr const char* kDeleteRecord = "DeleteRecord";
}  // namespace host_stdlib

// The session's .NET bridge; a named parameter also answers kName and kValue, an
// invocation's result kValue.
namespace net_bridge {
inline constexpr const char* kCreateInstance = "CreateInstance";
inline constexpr const char* kCreateNamedParameter = "CreateNamedParameter";
inline constexpr const char* kInvokeMethod = "InvokeMethod";
inline constexpr const char* kVarType = "VarType";
}  // namespace net_bridge

// The cloud client, its REST service and the JSON helper.
namespace cloud_client {
inline constexpr const char* kService = "Service";
inline constexpr const char* kHasValidSettings = "HasValidSettings";
inline constexpr const char* kname = "name";
}  // namespace cloud_client

namespace rest_service {
inline constexpr const char* kApiRootUrl = "ApiRootUrl";
inline constexpr const char* kApiCall = "ApiCall";
inline constexpr const char* kLastServiceResponse = "LastServiceResponse";
inline constexpr const char* kLastServiceResponseBinary = "LastServiceResponseBinary";
// The cloud client's own (kss) besides.
inline constexpr const char* kUserToken = "UserToken";
inline constexpr const char* kClientName = "ClientName";
inline constexpr const char* kuserName = "userName";
inline constexpr const char* kResponseType = "ResponseType";
inline constexpr const char* kRestCall = "RestCall";
}  // namespace rest_service

namespace json_helper {
inline constexpr const char* kJsonToTable = "JsonToTable";
}  // namespace json_helper

namespace record_table {
inline constexpr const char* kTableText = "TableText";
inline constexpr const char* kTextArray = "TextArray";
inline constexpr const char* kFindColumn = "FindColumn";
inline constexpr const char* kFindRow = "FindRow";
inline constexpr const char* kRowCount = "RowCount";
inline constexpr const char* kColumnCount = "ColumnCount";
}  // namespace record_table

// The storage account dialog, as its caller sets it up.
namespace create_kor24_docs {
inline constexpr const char* kCanceled = "Canceled";
inline constexpr const char* kUserEmail = "UserEmail";
inline constexpr const char* kSetup = "Setup";
}  // namespace create_kor24_docs

// Forms and their controls (kName and kValue above as well).
namespace control {
inline constexpr const char* kCaption = "Caption";
inline constexpr const char* khwnd = "hwnd";
inline constexpr const char* kVisible = "Visible";
inline constexpr const char* kShow = "Show";
inline constexpr const char* kHide = "Hide";
inline constexpr const char* kText = "Text";
inline constexpr const char* kPasswordChar = "PasswordChar";
inline constexpr const char* kLocked = "Locked";
inline constexpr const char* kMaxLength = "MaxLength";
inline constexpr const char* kIndex = "Index";
inline constexpr const char* kEnabled = "Enabled";
inline constexpr const char* kTag = "Tag";
inline constexpr const char* kToolTipText = "ToolTipText";
inline constexpr const char* kSetFocus = "SetFocus";
inline constexpr const char* kCurrTab = "CurrTab";
inline constexpr const char* kNumTabs = "NumTabs";
}  // namespace control

namespace doc_handler {
inline constexpr const char* kGetOrgNo = "GetOrgNo";
}  // namespace doc_handler

// The general library and the two objects it hands out.
namespace general_library {
inline constexpr const char* kLog = "Log";
inline constexpr const char* kRegEdit = "RegEdit";
}  // namespace general_library

namespace error_log {
inline constexpr const char* kKorReportAllErrors = "KorReportAllErrors";
}  // namespace error_log

namespace registry_reader {
inline constexpr const char* kGetRegistryString = "GetRegistryString";
}  // namespace registry_reader

namespace user_admin {
inline constexpr const char* kGetProperty = "GetProperty";
}  // namespace user_admin

namespace audit_trail {
inline constexpr const char* kAppend = "Append";
inline constexpr const char* kHistory = "History";
inline constexpr const char* kCutText = "CutText";
}  // namespace audit_trail

namespace icon_manager {
inline constexpr const char* kSetIcon = "SetIcon";
}  // namespace icon_manager

// The storage account administration, its domains and its web service.
namespace account_admin {
inline constexpr const char* kErrorText = "ErrorText";
inline constexpr const char* kSetConnection = "SetConnection";
inline constexpr const char* kClientList = "ClientList";
inline constexpr const char* kGetDomain = "GetDomain";
inline constexpr const char* kSaveDomain = "SaveDomain";
inline constexpr const char* kAttachService = "AttachService";
inline constexpr const char* kWebService = "WebService";
inline constexpr const char* kCreateDomain = "CreateDomain";
}  // namespace account_admin

namespace account_domain {
inline constexpr const char* kDomainName = "DomainName";
inline constexpr const char* kPrefix = "Prefix";
inline constexpr const char* kCs = "Cs";
inline constexpr const char* kSyncFlag = "SyncFlag";
}  // namespace account_domain

namespace account_web_service {
inline constexpr const char* kServiceUrl = "ServiceUrl";
inline constexpr const char* kSyncDetails = "SyncDetails";
inline constexpr const char* kCheckName = "CheckName";
inline constexpr const char* kServiceList = "ServiceList";
}  // namespace account_web_service

namespace patch_service {
inline constexpr const char* kGetFileVersion = "GetFileVersion";
inline constexpr const char* kRunPatchFile = "RunPatchFile";
inline constexpr const char* kReadPtxFileProperty = "ReadPtxFileProperty";
inline constexpr const char* kModelCheck = "ModelCheck";
inline constexpr const char* kAddSysUpdatesString = "AddSysUpdatesString";
inline constexpr const char* kCheckLayoutVersionName = "CheckLayoutVersionName";
inline constexpr const char* kRemoveSysupdatesKey = "RemoveSysupdatesKey";
}  // namespace patch_service

namespace crypt {
inline constexpr const char* kCrypt = "Crypt";
}  // namespace crypt

namespace password_crypt {
inline constexpr const char* kEncrypt = "Encrypt";
inline constexpr const char* kDecrypt = "Decrypt";
}  // namespace password_crypt

namespace key_pair {
inline constexpr const char* kGenerate = "Generate";
inline constexpr const char* kPassword = "Password";
inline constexpr const char* kPrivateKeyText = "PrivateKeyText";
inline constexpr const char* kPublicKeyText = "PublicKeyText";
inline constexpr const char* kSaveText = "SaveText";
}  // namespace key_pair

namespace menu_handler {
inline constexpr const char* kforceclassic = "forceclassic";
inline constexpr const char* ksetupmenu = "setupmenu";
inline constexpr const char* kaddstatusbar = "addstatusbar";
inline constexpr const char* kgettoolname = "gettoolname";
}  // namespace menu_handler

namespace list_helper {
inline constexpr const char* kRCSetup = "RCSetup";
inline constexpr const char* kRCClear = "RCClear";
inline constexpr const char* kRCFillfromCT = "RCFillfromCT";
}  // namespace list_helper

namespace doc2db {
inline constexpr const char* kOverwrite = "Overwrite";
inline constexpr const char* kPutFileInDb = "PutFileInDb";
inline constexpr const char* kGetFileFromDb = "GetFileFromDb";
}  // namespace doc2db

// The modules' public classes, as the host calls them.
namespace startup_wiz {
inline constexpr const char* kActivate = "Activate";
inline constexpr const char* kActivateforVx = "ActivateforVx";
inline constexpr const char* kActivateRemit = "ActivateRemit";
inline constexpr const char* kActivateRemitforVx = "ActivateRemitforVx";
}  // namespace startup_wiz

namespace setup {
inline constexpr const char* kCheckTrust = "CheckTrust";
inline constexpr const char* kCheckSystem = "CheckSystem";
inline constexpr const char* kCheckModel = "CheckModel";
inline constexpr const char* kCheckSysUpdatesLay = "CheckSysUpdatesLay";
}  // namespace setup

}  // namespace platform::com::members
