"""tesseract's reading of a picture file, as `tesseract FILE stdout [--psm N]` prints it, from
the tesseract library loaded once into the test's own process: a start of the command loads
the English model again each time, about a third of a short reading's processor time. The
library reads the file with leptonica and recognises it as the command does (automatic page
segmentation unless a mode is given), so the text is the same."""
import atexit
import ctypes
import os
import threading

# tesseract's OpenMP threads spin while they wait (see tests/support/with-xvfb); the limit is
# read when the library loads.
os.environ.setdefault("OMP_THREAD_LIMIT", "1")

PSM_AUTO = 3
_reader = None
_lock = threading.Lock()


class _Reader:
    def __init__(self):
        try:
            self.lept = ctypes.CDLL("liblept.so.5")
            self.tess = ctypes.CDLL("libtesseract.so.5")
        except OSError as e:
            raise RuntimeError(f"the tesseract library is missing ({e}): scripts/install-deps installs tesseract-ocr")
        lept, tess = self.lept, self.tess
        lept.pixRead.restype = ctypes.c_void_p
        lept.pixRead.argtypes = [ctypes.c_char_p]
        lept.pixDestroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
        tess.TessBaseAPICreate.restype = ctypes.c_void_p
        tess.TessBaseAPIInit3.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        tess.TessBaseAPISetVariable.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        tess.TessBaseAPISetPageSegMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
        tess.TessBaseAPISetImage2.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        tess.TessBaseAPISetInputName.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        tess.TessBaseAPIRecognize.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        tess.TessBaseAPIGetUTF8Text.restype = ctypes.c_void_p
        tess.TessBaseAPIGetUTF8Text.argtypes = [ctypes.c_void_p]
        tess.TessDeleteText.argtypes = [ctypes.c_void_p]
        tess.TessBaseAPIClear.argtypes = [ctypes.c_void_p]
        tess.TessBaseAPIClearAdaptiveClassifier.argtypes = [ctypes.c_void_p]
        tess.TessBaseAPIEnd.argtypes = [ctypes.c_void_p]
        tess.TessBaseAPIDelete.argtypes = [ctypes.c_void_p]
        self.api = tess.TessBaseAPICreate()
        if not self.api or tess.TessBaseAPIInit3(self.api, None, b"eng") != 0:
            raise RuntimeError("tesseract could not load its English model (tesseract-ocr-eng)")
        # Its notes ("Estimating resolution as ...") went to the command's standard error.
        tess.TessBaseAPISetVariable(self.api, b"debug_file", b"/dev/null")
        # Ended before the process: the library's caches complain of leaks otherwise.
        atexit.register(self.end)

    def end(self):
        self.tess.TessBaseAPIEnd(self.api)
        self.tess.TessBaseAPIDelete(self.api)

    def read(self, path, psm):
        lept, tess = self.lept, self.tess
        pix = ctypes.c_void_p(lept.pixRead(os.fsencode(path)))
        if not pix.value:
            raise RuntimeError(f"tesseract cannot read the picture {path}")
        try:
            tess.TessBaseAPISetPageSegMode(self.api, psm)
            tess.TessBaseAPISetImage2(self.api, pix)
            tess.TessBaseAPISetInputName(self.api, os.fsencode(path))
            if tess.TessBaseAPIRecognize(self.api, None) != 0:
                raise RuntimeError(f"tesseract could not recognise {path}")
            text = tess.TessBaseAPIGetUTF8Text(self.api)
            try:
                return ctypes.string_at(text).decode() if text else ""
            finally:
                tess.TessDeleteText(text)
        finally:
            tess.TessBaseAPIClear(self.api)
            # The command starts each reading with nothing learnt from an earlier one; so does
            # this, or a reading would depend on those before it.
            tess.TessBaseAPIClearAdaptiveClassifier(self.api)
            lept.pixDestroy(ctypes.byref(pix))


def text_in(path, psm=PSM_AUTO):
    """The text tesseract reads in the picture file `path` with page segmentation mode `psm`."""
    global _reader
    with _lock:
        if _reader is None:
            _reader = _Reader()
        return _reader.read(path, psm)
