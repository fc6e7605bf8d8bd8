"""The baseline of the augmentation service benchmark: the standard library's
ThreadingHTTPServer answering POST /augment with the same work (Base64
decode, JPEG decode to RGB, horizontal flip of image and boxes, JPEG encode,
PUT to the upload URL) done with cv2. Usage: baseline.py PORT"""
import base64
import json
import sys
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import cv2
import numpy as np


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, as the service offers

    def log_message(self, format, *args):
        sys.stderr.write(format % args + "\n")

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.answer(200, {"status": "healthy", "server": "augmentation_server"})

    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        encoded = base64.b64decode(request["image_base64"])
        bgr = cv2.imdecode(np.frombuffer(encoded, np.uint8), cv2.IMREAD_COLOR)
        rgb = cv2.flip(cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB), 1)
        width = rgb.shape[1]
        boxes = [[float(width - x - w), float(y), float(w), float(h)]
                 for x, y, w, h in request.get("image_bboxes", [])]
        ok, jpeg = cv2.imencode(".jpg", cv2.cvtColor(rgb, cv2.COLOR_RGB2BGR))
        upload = urllib.request.Request(request["upload_url"], data=jpeg.tobytes(), method="PUT",
                                        headers={"Content-Type": "image/jpeg"})
        with urllib.request.urlopen(upload, timeout=60) as stored:
            stored.read()
        self.answer(200, {"success": True,
                          "message": "Augmentation completed and image uploaded successfully",
                          "augmented_image_url": request["upload_url"].split("?", 1)[0],
                          "augmented_bboxes": boxes})


ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
