// A certificate's validity times, read from their DER text and shown as openssl shows
// them ("Jan  1 00:00:00 1950 GMT"), exact for any year from 0 to 9999 whatever the
// width of time_t.
#pragma once

#include <cstdint>
#include <string>

#include "der_reader.h"

namespace vorn::x509 {

struct CertificateTime {
    std::int64_t seconds = 0; // since 1970-01-01 00:00:00 UTC, negative before
    std::string text;
};

// A UTCTime (years 1950 to 2049) or GeneralizedTime element, in UTC ("Z"), its seconds
// given or not; false when it does not read.
bool read_certificate_time(const DerElement& element, CertificateTime& time);

// Seconds since 1970 as the certificate attributes show them: "Dec 13 02:11:58 2027 GMT".
std::string certificate_time(std::int64_t seconds);

// Now, in seconds since 1970.
std::int64_t seconds_now();

} // namespace vorn::x509
