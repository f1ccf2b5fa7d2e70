# Installs the npm packages of a committed lock file at configure time into
# the build tree (never into the source tree). Runs again when the lock file
# changes or `check` (a file the install must give) is missing.
include_guard(GLOBAL)
function(qk_npm_ci area src out check)
  file(SHA256 ${src}/package-lock.json lock_hash)
  set(stamp ${out}/.installed-${lock_hash})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${src}/package.json ${src}/package-lock.json)
  if(EXISTS ${stamp} AND EXISTS ${check})
    return()
  endif()
  find_program(QK_NPM npm REQUIRED)
  file(REMOVE_RECURSE ${out})
  file(MAKE_DIRECTORY ${out})
  file(COPY ${src}/package.json ${src}/package-lock.json DESTINATION ${out})
  message(STATUS "${area}: npm ci in ${out}")
  execute_process(
    COMMAND ${QK_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${out}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${area}: npm ci failed (${result})")
  endif()
  file(TOUCH ${stamp})
endfunction()
