# The firmware image this build carries, with the two numbers the loader
# checks it by when it starts (the length of its image text and the sum of its
# character codes). A build with another image brings that image's numbers.
#
# "TCD 1-04.txt" is a stand-in made by tools/make_standin_firmware.py; the real
# instrument firmware is supplied with a production build.
set(QUEN_FIRMWARE_FILE "${CMAKE_CURRENT_LIST_DIR}/TCD 1-04.txt")
set(QUEN_FIRMWARE_NAME "TCD 1.04")
set(QUEN_FIRMWARE_TYPE 13)
set(QUEN_FIRMWARE_TEXT_LENGTH 25536)
set(QUEN_FIRMWARE_TEXT_SUM 1393867)
