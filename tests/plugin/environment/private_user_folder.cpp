// Linked into every in-process plug-in test and every benchmark: before any
// test or benchmark runs, the per-user data folder is a private one with
// update checks off (support/private_user_folder.h). No instance made there
// reads or writes the user's own files, and none starts a real update check.

#include "support/private_user_folder.h"

namespace {

const morvelt::testing::PrivateUserFolder gPrivateUserFolder("quelmar-plugin-test");

}  // namespace
