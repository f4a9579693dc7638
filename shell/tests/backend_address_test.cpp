#include "core/backend_address.h"

#include <gtest/gtest.h>

namespace quillary {
namespace {

TEST(BackendAddress, TakesOnlyALoopbackHttpAddressWithAPort) {
    const char* taken[] = {"http://127.0.0.1:20001", "http://localhost:54321", "http://127.0.0.1:65535"};
    for (const char* url : taken) EXPECT_EQ(loopbackBackendUrl(url), std::optional<std::string>(url)) << url;

    const char* refused[] = {
        "http://127.0.0.1",                       // no port
        "http://127.0.0.1:0",                     // no port either
        "http://127.0.0.1:65536",                 // beyond the range
        "http://127.0.0.1:20001/",                // more than the address
        "https://127.0.0.1:20001",                // another scheme
        "http://192.168.1.5:20001",               // not this machine
        "http://127.0.0.1.example.com:20001",     // a name that only starts like it
        "http://127.0.0.1:20001'});alert(1);//",  // a script in disguise
        "",
    };
    for (const char* url : refused) EXPECT_EQ(loopbackBackendUrl(url), std::nullopt) << url;
    EXPECT_EQ(loopbackBackendUrl(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quillary
