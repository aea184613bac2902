# What each fuzz target's check is made of: its own sources in this folder,
# the parts it shares with other checks, and the program's libraries it needs.
# Every check also uses the shared part (shared.h). fuzz/CMakeLists.txt builds
# each libFuzzer program from its own check, with each part compiled once;
# tests/CMakeLists.txt links everything here into the replay of the kept
# inputs. The preview is not here: it needs Qt, and fuzz/CMakeLists.txt builds it.
set(tavolen_fuzz_harness_dir ${CMAKE_CURRENT_LIST_DIR})
set(tavolen_fuzz_shared_sources ${tavolen_fuzz_harness_dir}/shared.cpp
  ${tavolen_fuzz_harness_dir}/shared_files.cpp)
set(tavolen_fuzz_parts "")
set(tavolen_fuzz_checks "")
macro(tavolen_fuzz_entry kind name)
  cmake_parse_arguments(_tfe "" "" "SOURCES;PARTS;LIBS" ${ARGN})
  list(APPEND tavolen_fuzz_${kind}s ${name})
  list(TRANSFORM _tfe_SOURCES PREPEND ${tavolen_fuzz_harness_dir}/)
  set(tavolen_fuzz_${kind}_${name}_sources ${_tfe_SOURCES})
  set(tavolen_fuzz_${kind}_${name}_parts ${_tfe_PARTS})
  set(tavolen_fuzz_${kind}_${name}_libs ${_tfe_LIBS})
endmacro()

# The package target builds packages with libzip itself; the runs make their
# photograph with the JPEG encoder.
pkg_check_modules(ZIP REQUIRED IMPORTED_TARGET libzip)

tavolen_fuzz_entry(part workbook_rewrite SOURCES workbook_rewrite.cpp LIBS tavolen_spreadsheet_xls)
tavolen_fuzz_entry(part engine_run SOURCES engine_run.cpp LIBS tavolen_spreadsheet_engine libjpeg-turbo::turbojpeg
  PkgConfig::ZIP)

tavolen_fuzz_entry(check compound_file SOURCES compound_file_check.cpp LIBS tavolen_spreadsheet_cfb)
tavolen_fuzz_entry(check workbook SOURCES workbook_check.cpp PARTS workbook_rewrite LIBS tavolen_spreadsheet_xls)
tavolen_fuzz_entry(check workbook_stream SOURCES workbook_stream_check.cpp PARTS workbook_rewrite
  LIBS tavolen_spreadsheet_xls)
tavolen_fuzz_entry(check drawing SOURCES drawing_check.cpp LIBS tavolen_spreadsheet_xls)
tavolen_fuzz_entry(check template_run SOURCES template_run_check.cpp PARTS engine_run)
tavolen_fuzz_entry(check xlsx_package SOURCES xlsx_package_check.cpp PARTS engine_run LIBS PkgConfig::ZIP)
tavolen_fuzz_entry(check photo_run SOURCES photo_run_check.cpp PARTS engine_run LIBS tavolen_spreadsheet_engine)
tavolen_fuzz_entry(check summary_information SOURCES summary_information_check.cpp LIBS tavolen_spreadsheet_oleps)
tavolen_fuzz_entry(check picture SOURCES picture_check.cpp LIBS tavolen_spreadsheet_picture)
tavolen_fuzz_entry(check settings_file SOURCES settings_file_check.cpp LIBS tavolen_settings)
tavolen_fuzz_entry(check cp932 SOURCES cp932_check.cpp LIBS tavolen_platform)
