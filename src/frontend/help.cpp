/*
 * Holds the usage and version texts as constants and writes one of them to standard output when an
 * argument names an informational option. HelpText and VersionText hand out pointers to static
 * arrays that live for the whole run, so callers neither copy nor free them. InfoOption reports
 * success only when the whole text was both written and flushed, which lets a caller turn a failed
 * write into a nonzero exit status.
 */
#include "frontend/help.h"

#include <cstdio>
#include <cstring>

#ifndef LUMBRA_VERSION
// The version comes from the build through this macro; without it the version line still compiles
// and reads "lumbra unknown".
#define LUMBRA_VERSION "unknown"
#endif

namespace lumbra {

namespace {

// Every command word belongs in this text: a test compares it with the
// vocabulary, so a new word without a line here fails the build's tests.
const char kHelp[] = R"(Usage: lumbra [WORD]...
       lumbra --help | -h
       lumbra --version

Drives a 35 mm film scanner: calibrates it, scans frames and thumbnails of the
film holder into TIFF or raw files, and runs diagnostics. The program finds the
scanner, then carries out its command words one after the other; each word is
echoed as "--Token: WORD". Case does not matter. Defaults are in brackets.
The words of the command line and of its command files are checked first: a
word it does not know, a number out of range or a frame it cannot mean ends
the run (status 2) before the scanner is opened. Words from standard input or
a pipe are answered one by one as they come.

Command sources:
  WORD...          words on the command line, one argument each
  @FILE            read words from FILE (separated by blanks or line ends);
                   when it runs out, the rest of the command line follows
  close            stop reading the command file
  (no arguments)   read words from standard input when it is not a terminal
  pipe=IN,OUT      read words from descriptor IN and write each word back to
                   descriptor OUT once it has been carried out (for hosts)

Settings:
  ae, ae-          frame scans make an automatic exposure pass first [off]
  +N               exposure step of N percent (speed and digital gain),
                   N from 0 to 1000
  R+N, G+N, B+N    red, green or blue digital gain step of N percent,
                   N from -99 to 1000
  speed N          scanning speed: 1-6, 8, 10 or 12 [2]
  in8, in14, in16  bits per sample read from the scanner [14]
  out16            16-bit output samples [default]
  out8             8-bit output samples through a gamma table
  out8i            8-bit output samples, inverted (for negatives)
  tif, tif-        write TIFF files [on]
  raw, raw-        keep the raw file of a scan [off]
  partial, partial-
                   keep a raw file whose writing failed (a full disk), its
                   header marked unfinished, instead of removing it [off]
  export, export-  hand the raw file of a scan to the converter program
                   instead of writing the TIFF here [off]
  step             stop at every stage until a key is pressed (Esc aborts)

Scanning:
  scan N           scan frame N of the holder (from 1) into -Scan000.tif, ...
  scan all         scan every frame of the holder, one file each, in one go
  scan 2-5, 1,3,6  scan the frames a range or list names, in that order;
                   a word that is no frame (2x) is refused
  thumb            scan the whole holder at 160 lpi into -Thumb00.tif, ...
  eject            eject the film holder
  home             move the holder to its home position
  off              switch the lamps off and move the holder home

Cleaner scans (frame scans only; each pass costs about one more read):
  passes N         read the frame N times (1-16) and average the passes:
                   less noise, about N times the reading time [1]
  ir, ir-          also read the frame in infrared and write it as a 16-bit
                   grey TIFF beside the picture (-Scan000ir.tif) [off]
  clean, clean-    remove dust found in the infrared pass from the picture;
                   experimental, not for black-and-white film [off]

A whole holder (frame scans; standard error says what each did):
  find, find-      look for each frame in a thumbnail of the holder (once per
                   holder) and scan it centred where it really lies [off]
  crop, crop-      cut each picture to the frame's image, a few pixels
                   beyond its edges against film base or mount [off]

Files (every picture says its resolution per inch, carries a colour profile,
the scanner, the program, the time and what was scanned):
  zip, zip-        compress pictures (Deflate with the predictor); they read
                   back as the uncompressed ones, about half the size [off]
  folder DIR       scans write their files into DIR (made when missing)
                   [the current folder]; folder- goes back to it
  name PATTERN     frames are named PATTERN: '#'s become the frame number,
                   '.tif' (raw files '.dat') is added, and a name that is
                   taken gets -2, -3, ...: name roll07-f## gives
                   roll07-f03.tif for frame 3 [-Scan000.tif, ...]; name-
                   goes back to those

Finished pictures (frame scans and thumbnails):
  develop FILM     positives ready to use, sRGB, of FILM: slide, neg (colour
                   negative) or bw (black-and-white negative, grey picture);
                   black and white points from each frame [off]
  develop-         pictures as the scanner measured them

Calibration:
  tune             calibrate the scanner: shutter times, analogue offsets
                   and gains, and a correction for every sensor sample
  tuneg            calibrate for colour negatives (negative holder only)
  dump             save the calibration to -Lumbra.cal in this folder
  load             load the calibration from -Lumbra.cal in this folder
  testing          calibration also writes its intermediate TIFF files

Diagnostics:
  debug            trace every scanner command and flag unexpected values
  blacktest        dark levels over holder positions, speeds, shutter times
  pos              drive the holder through a fixed sequence of moves
  frame            8-bit reads with the frame values 0 to 4
  afae             focus and exposure test on a one-line window
  modes            sweep the scan-mode bytes, one TIFF file per setting
  mytest           sensor levels over shutter times, lamp off and on
  mytest1          sensor levels over focus positions 75 to 200
  tunetest         calibrate at each of the speeds 0 to 6

Esc aborts the running operation and the rest of the command input; standard
error says what was stopped, at which stage, and what became of its files.
Numbered file names (-Scan000.tif, -Scan001.tif, ...) never replace a file.
A scan whose files would not fit on the disk is refused before the scanner
moves; a file that still cannot be written ends the command input.

Environment:
  LUMBRA_TIME_SCALE  run the program's clock this many times faster [1]
  LUMBRA_USBFS       folder of USB device files to search [/dev/bus/usb]
  LUMBRA_LIBUSB      libusb 0.1 library to load [libusb-0.1.so.4];
                     build/libvscan_usb.so is the virtual scanner
  LUMBRA_ASPI        ASPI library to load [libaspi_sg.so];
                     build/libvscan_aspi.so is the virtual scanner
  VSCAN_HOLDER       virtual scanner: holder loaded, none, neg or pos [neg]
  VSCAN_FILM         virtual scanner: a TIFF shown in every frame
  VSCAN_SEED         virtual scanner: seed of sensor tables and noise [1]
  VSCAN_LAMP_ON      virtual scanner: seconds the lamp has already been on
  VSCAN_STARTUP_MS   virtual scanner: milliseconds until ready [1000]
  VSCAN_BUS_RATE     virtual scanner: bytes per second a read may take
  VSCAN_TRAVEL       virtual scanner: travel of the scan head axis [12500]
  VSCAN_BUS          virtual scanner: the SCSI bus of ASPI [8:2=scanner]
  VSCAN_FAULTS       virtual scanner: faults to inject, e.g. read_fail@2
  VSCAN_FILM_KIND    virtual scanner: colour or bw (silver) film [colour]
  VSCAN_DUST         virtual scanner: dust specks and hairs per frame [0]
  VSCAN_JITTER       virtual scanner: largest carriage error per scan [0]
  VSCAN_STRIP        virtual scanner: frames up to this many mm off their
                     places, as a real strip or mount puts them [0]
  VSCAN_STOCK        virtual scanner: colour negative film, standard,
                     contrast or unequal [standard]
  VSCAN_EXPOSURE     virtual scanner: negatives' exposure in stops, -3..3 [0]
  VSCAN_LOG          virtual scanner: file that logs every command
  VSCAN_LAMP_STEADY  virtual scanner: 1 = steady lamps, same pictures each run
  SOURCE_DATE_EPOCH  pictures' time in seconds since 1970 (UTC) instead of now

Messages go to standard output. Standard error says why an operation failed
and what to do: a word it does not know, a frame the holder lacks, a missing
film holder, a file it cannot write (a scan into such a folder is refused
before the scanner moves), and where it looked when no scanner was found.

Exit status:
  0  the command input ran out and every operation succeeded
  1  an abort (Esc), no scanner found, or a command that needs the scanner
     when no way to reach one was found
  2  an operation failed (no film holder, no such frame, a scan the scanner
     broke off, a file that could not be read or written) or a word was not
     understood; a broken-off scan also ends the command input
  128+n  ended by signal n (Ctrl-C 130, SIGTERM 143, SIGHUP 129)

More in the manual page: man lumbra
)";

// Adjacent literals are joined at compile time, so the array holds the whole line including its
// trailing newline.
const char kVersion[] = "lumbra " LUMBRA_VERSION "\n";

}  // namespace

const char* HelpText() { return kHelp; }

const char* VersionText() { return kVersion; }

// The comparisons are exact and case-sensitive, so "--HELP" or "-H" returns -1 and is left for the
// caller to treat as an ordinary word.
int InfoOption(const char* arg) {
  // Stays null until an option matches; any other argument returns before anything is written.
  const char* text = nullptr;
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
    text = kHelp;
  else if (std::strcmp(arg, "--version") == 0)
    text = kVersion;
  else
    return -1;
  // A text that did not arrive (a full disk, a closed pipe) is a failure.
  bool ok = std::fputs(text, stdout) >= 0;
  // fflush is called even when fputs already failed, because the comparison comes before && ok. An
  // error held in stdout's buffer, such as a full disk, shows up only at the flush, so checking
  // fputs alone could report success for text that never arrived.
  ok = std::fflush(stdout) == 0 && ok;
  // 0 only when both the write and the flush succeeded; otherwise 1, which matches the exit status
  // the help text gives for a failed operation.
  return ok ? 0 : 1;
}

}  // namespace lumbra
