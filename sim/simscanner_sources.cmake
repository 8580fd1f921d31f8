# The simulated scanner's sources, named once for its staged units and for
# the fuzz build's copy: SIMSCANNER_UNIT_SOURCES are compiled per unit (the
# flatbed copy's definition reaches them), SIMSCANNER_SHARED_SOURCES once.
set(SIMSCANNER_UNIT_SOURCES sim_csimconfig.cpp)
set(SIMSCANNER_SHARED_SOURCES sim_csimnode.cpp sim_csimtask.cpp sim_csimstreams.cpp sim_csimecdo.cpp
  sim_csimworker.cpp sim_csimimage.cpp sim_csimheldpages.cpp sim_csimscanner.cpp sim_csimscanner_scan.cpp
  sim_csimscanner_setup.cpp sim_csimscanner_service.cpp sim_csimscanner_report.cpp sim_csimscanner_callbacks.cpp)
