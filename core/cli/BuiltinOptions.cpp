#include "core/cli/BuiltinOptions.h"

namespace Veskor::CLI_v2 {

const BuiltinOptionSet& BuiltinOptions()
{
    static const BuiltinOptionSet options;
    return options;
}

}  // namespace Veskor::CLI_v2
