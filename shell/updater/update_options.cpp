/*
 * Builds the product's update options from the build settings, keeping the default size limit and
 * clock.
 */
#include "updater/update_options.h"

#include "build_settings.h"

namespace kd {

LinuxUpdateOptions productUpdateOptions() {
  const BuildSettings& settings = buildSettings();
  LinuxUpdateOptions options;
  options.installCommand = settings.updateInstallCommand;
  options.extraCaFile = settings.developmentCaFile;
  return options;
}

}  // namespace kd
