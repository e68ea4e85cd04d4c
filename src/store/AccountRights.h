#pragma once

// What the account this program works as may do with the records: everything
// on the embedded file; on the team's server what its roles grant.
struct AccountRights {
    bool writesRecords = true;  // adds, changes and deletes records and value lists
    bool administers = true;    // the team's settings: the administrators' role or the tables' owner
    bool operator==(const AccountRights&) const = default;
};
