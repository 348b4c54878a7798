#include "core/utility/Uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace Veskor::Utility {

std::string GenerateUuid()
{
    // A generator per call: it draws from the system random device, holds no shared
    // state, and UUIDs are made a handful of times per run.
    boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

}  // namespace Veskor::Utility
