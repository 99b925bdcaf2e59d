#include "host/src/session/sql_dialect.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"

namespace {

struct Translation {
  const char* host_sql;
  const char* sqlite_sql;
};

// Every SQL text that the two libraries send, with its placeholders filled as they fill
// them, and the statement that SQLite runs.
const Translation kLibraryTexts[] = {
    {"select top 1 OCRAvtaleID as it from y..bedrift",
     "select OCRAvtaleID as it from y.bedrift limit 1"},
    {"select top 1 bankgiro as it from y..bedrift", "select bankgiro as it from y.bedrift limit 1"},
    {"update y..bedrift set OCRAvtaleID = '1'", "update y.bedrift set OCRAvtaleID = '1'"},
    {"select top 1 bankaccountno as it from koradmin..bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 "
     "order by id",
     "select bankaccountno as it from koradmin.bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 order by "
     "id limit 1"},
    {"select top 1 bankkeyid as it from koradmin..bankservicesettings where serviceid = 2 and "
     "clientnr = 1001 order "
     "by id",
     "select bankkeyid as it from koradmin.bankservicesettings where serviceid = 2 and clientnr = "
     "1001 order by id "
     "limit 1"},
    {"select keypass as it from koradmin..bankkey where id = 7",
     "select keypass as it from koradmin.bankkey where id = 7"},
    {"select top 1 id from koradmin..bankkey where id = 7 and keyprivate is not null",
     "select id from koradmin.bankkey where id = 7 and keyprivate is not null limit 1"},
    {"update koradmin..bankkey set [keypass] = 'c2VjcmV0' where id = 7",
     "update koradmin.bankkey set \"keypass\" = 'c2VjcmV0' where id = 7"},
    {"select servicepwd as it from koradmin..bankservicesettings where id = 3",
     "select servicepwd as it from koradmin.bankservicesettings where id = 3"},
    {"update koradmin..bankservicesettings set [servicepwd] = 'c2VjcmV0' where id = 3",
     "update koradmin.bankservicesettings set \"servicepwd\" = 'c2VjcmV0' where id = 3"},
    // getrecords wraps the libraries' filters in a statement of its own.
    {"SELECT \"id\", NULL FROM koradmin..bankkey WHERE (id = 7) ORDER BY rowid",
     "SELECT \"id\", NULL FROM koradmin.bankkey WHERE (id = 7) ORDER BY rowid"},
    {"SELECT \"bankaccountno\" FROM koradmin..bankservicesettings WHERE (bankaccountno = "
     "'15031234562' and serviceid "
     "= 2 and clientnr = 1001) ORDER BY rowid",
     "SELECT \"bankaccountno\" FROM koradmin.bankservicesettings WHERE (bankaccountno = "
     "'15031234562' and serviceid = "
     "2 and clientnr = 1001) ORDER BY rowid"},
};

// What the translation must leave alone or handle beyond the libraries' own texts.
const Translation kOtherTexts[] = {
    // Literals are data: prefixes, brackets and "top" inside them stay.
    {"update koradmin..bankkey set [keypass] = 'a''b y..c [d] top 1' where id = 1",
     "update koradmin.bankkey set \"keypass\" = 'a''b y..c [d] top 1' where id = 1"},
    {"SELECT TOP 5 navn FROM y..bedrift", "SELECT navn FROM y.bedrift limit 5"},
    {"select distinct top (2) navn from y..bedrift;",
     "select distinct navn from y.bedrift limit 2"},
    {"select top 1 navn from y..bedrift -- the first", "select navn from y.bedrift limit 1"},
    {"select [a]]b], [say \"hi\"] from y..t", "select \"a]b\", \"say \"\"hi\"\"\" from y.t"},
    {"select toppen from y..bedrift", "select toppen from y.bedrift"},
};

TEST(SqlDialect, TranslatesEveryTextTheLibrariesSend) {
  for (const auto& t : kLibraryTexts) {
    SCOPED_TRACE(t.host_sql);
    EXPECT_EQ(host::TranslateSql(t.host_sql), t.sqlite_sql);
  }
}

TEST(SqlDialect, LeavesLiteralsAndOtherTextsAlone) {
  for (const auto& t : kOtherTexts) {
    SCOPED_TRACE(t.host_sql);
    EXPECT_EQ(host::TranslateSql(t.host_sql), t.sqlite_sql);
  }
}

TEST(SqlDialect, RefusesWhatItCannotTranslateSafely) {
  for (const char* sql : {
           "select 1 from y..bedrift; delete from y..bedrift",  // a second statement
           "select 'open from y..bedrift",                      // unclosed literal
           "select [open from y..bedrift",                      // unclosed bracket
           "select 1 /* open",                                  // unclosed comment
           "select top x from y..bedrift",                      // top without a number
           "select top 10 percent navn from y..bedrift",
       }) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(host::TranslateSql(sql), platform::ComError);
  }
  EXPECT_EQ(host::TranslateSql("update y..bedrift set navn = 'x'; -- done"),
            "update y.bedrift set navn = 'x'");
}

}  // namespace
