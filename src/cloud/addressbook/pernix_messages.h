#pragma once
// The cloud address book's query conditions and the records its JSON replies are read into.
//
// Reply texts arrive already converted from UTF-8 to narrow "ANSI" text. Parse is true when the text
// is JSON and every key the record needs was found and converted; a reply whose "error_code" is
// not "0" parses successfully and leaves the code and message for the caller. Fields read before
// a failure keep their values.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/addressbook/cloud_contact.h"

namespace kesto::cloud {

// Conditions of the contact list request; only non-empty fields are sent, each as a JSON text.
class QueryConditions {
public:
    std::string ccEnable, matchHint, filterChar, hasMobile, hasEmail, operator_, commonFlag, dataFromFlag,
        syncMobileFlag, blackFlag, contactIds, groupIds, withGroup, offset, rowCount, sort, afterTime;

    // Compact JSON followed by one line feed ("{}\n" when every field is empty).
    bool ToJson(std::string& out) const;
};

class BasicPernixResponse {
public:
    virtual ~BasicPernixResponse() = default;
    virtual bool Parse(const std::string& text) = 0;

    std::string error_code;
    std::string error_msg;
};

class PXActivateResponse : public BasicPernixResponse {
public:
    bool Parse(const std::string& text) override;

    std::string st;
    std::string user_id;
    std::string expires;
};

// The login reply; with the code "1114" it carries rndCode instead of the account data.
class PXLoginResponse : public PXActivateResponse {
public:
    bool Parse(const std::string& text) override;

    std::string pass_id;
    std::string rndCode;
};

class PXGetTokenResponse : public BasicPernixResponse {
public:
    bool Parse(const std::string& text) override;

    std::string access_token;
    std::string access_secret;
    int32_t expire_time = 0;
};

// The contact list reply. Its contacts are the array member of the reply (top level, or inside
// "data"); an array that holds anything but objects (a list of ids) is not the contacts. Group ids
// become names through the map lent by the client; a reply that is not JSON fails.
class PXGetContactsResponse : public BasicPernixResponse {
public:
    bool Parse(const std::string& text) override;

    std::vector<CContact> contacts;
    const CloudGroupNames* groupNames = nullptr;  // borrowed, set just before Parse
};

struct PXGroupInfo {
    std::string groupId;
    std::string contactUserId;
    std::wstring groupName;
    std::string createTime;
    int32_t totalCount = 0;
    bool isFake = false;
};

class PXGetGroupsResponse : public BasicPernixResponse {
public:
    bool Parse(const std::string& text) override;

    std::vector<std::unique_ptr<PXGroupInfo>> groups;
};

class PXImportContactsResponse : public BasicPernixResponse {
public:
    bool Parse(const std::string& text) override;

    int32_t inputCount = 0, beforeCount = 0, afterCount = 0, skipCount = 0, mergedCount = 0, elipsed = 0,
            addedGroupCount = 0, addedCount = 0, equalCount = 0, successCount = 0, failCount = 0;
    std::map<std::string, std::string> failMap, addedIdMap, mergedIdMap, equalIdMap, groupError;
    std::vector<std::string> skipList, failList;
};

}  // namespace kesto::cloud
