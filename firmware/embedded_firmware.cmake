# The firmware images the updater carries, each with the two numbers the loader
# checks it by when it starts (the length of its image text and the sum of its
# character codes). A build with another image brings that image's numbers.
#
# "TCD 1-04.txt" and "TERRO-TE 2-09.txt" are stand-ins made by
# tools/make_standin_firmware.py; the real firmware is supplied with a
# production build.

# The instrument image: the standard build's own (the comm device).
set(QUEN_FIRMWARE_FILE "${CMAKE_CURRENT_LIST_DIR}/TCD 1-04.txt")
set(QUEN_FIRMWARE_NAME "TCD 1.04")
set(QUEN_FIRMWARE_TYPE 13)
set(QUEN_FIRMWARE_TEXT_LENGTH 25536)
set(QUEN_FIRMWARE_TEXT_SUM 1393867)

# The digital sensor image: the digital sensor build's own (QUEN_DIGITAL_SENSOR_BUILD),
# and what `quenbsl-cli update --sensor` programs in every build.
set(QUEN_SENSOR_FIRMWARE_FILE "${CMAKE_CURRENT_LIST_DIR}/TERRO-TE 2-09.txt")
set(QUEN_SENSOR_FIRMWARE_NAME "TERRO-TE 2.09")
set(QUEN_SENSOR_FIRMWARE_TYPE 10)
set(QUEN_SENSOR_FIRMWARE_TEXT_LENGTH 17408)
set(QUEN_SENSOR_FIRMWARE_TEXT_SUM 950144)
