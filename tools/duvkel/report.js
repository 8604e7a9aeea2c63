// Clash report page: sorts the table, draws the assembly with three.js and frames the interference of a clicked row.
// Its state is written on the body: data-status ("ok", or "error" with data-errors), data-view ("ready", or why
// there is no view), data-sort (the column and direction the table is sorted by), data-selected (the framed
// interference) and data-camera-target (the point the camera turns to).
(function () {
  'use strict';
  var body = document.body;
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var table = document.getElementById('interferences');
  var rows = Array.prototype.slice.call(table.tBodies[0].rows);
  var headers = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var view = null;

  // ---- Table ----------------------------------------------------------------------------------------------------
  function sortKey(row, column, type) {
    var text = row.cells[column].getAttribute('data-sort');
    if (type === 'number') return text === '' ? null : parseFloat(text);
    if (type === 'point') return text === '' ? null : text.split(' ').map(parseFloat);
    return text;
  }
  function compareKeys(a, b, type) {
    if (type === 'number') return a - b;
    if (type === 'point') {
      for (var k = 0; k < 3; ++k) if (a[k] !== b[k]) return a[k] - b[k];
      return 0;
    }
    return a.localeCompare(b, undefined, { numeric: true });
  }
  // Rows without a value go last in both directions; ties keep the report's order.
  function sortBy(column, descending) {
    var type = headers[column].getAttribute('data-type');
    var keyed = rows.map(function (row) { return { row: row, key: sortKey(row, column, type) }; });
    keyed.sort(function (a, b) {
      var order = 0;
      if (a.key === null || b.key === null) {
        order = a.key === b.key ? 0 : (a.key === null ? 1 : -1);
      } else {
        order = compareKeys(a.key, b.key, type) * (descending ? -1 : 1);
      }
      return order || (+a.row.getAttribute('data-index') - +b.row.getAttribute('data-index'));
    });
    var tbody = table.tBodies[0];
    keyed.forEach(function (entry) { tbody.appendChild(entry.row); });
    headers.forEach(function (header, index) {
      header.setAttribute('aria-sort', index === column ? (descending ? 'descending' : 'ascending') : 'none');
    });
    body.setAttribute('data-sort', column + (descending ? ':descending' : ':ascending'));
  }
  headers.forEach(function (header, column) {
    header.addEventListener('click', function () {
      sortBy(column, header.getAttribute('aria-sort') === 'ascending');
    });
  });

  function select(row) {
    rows.forEach(function (other) { other.classList.toggle('selected', other === row); });
    var index = +row.getAttribute('data-index');
    body.setAttribute('data-selected', String(index));
    if (view) view.frame(index);
  }
  rows.forEach(function (row) {
    row.addEventListener('click', function () { select(row); });
    row.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        select(row);
      }
    });
  });

  // ---- 3D view --------------------------------------------------------------------------------------------------
  // Marker colours by kind (clash: amber, which stands out on the red of clashing products).
  var KIND_COLOURS = { clash: 0xffb000, contact: 0x1f77d0, containment: 0x8a2be2 };

  function decodeBase64(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  }

  function productGeometry(product) {
    var box = product.box;
    if (!product.mesh) {
      var boxGeometry = new THREE.BoxBufferGeometry(
        Math.max(box[3] - box[0], 1e-6), Math.max(box[4] - box[1], 1e-6), Math.max(box[5] - box[2], 1e-6));
      boxGeometry.translate((box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2);
      return boxGeometry;
    }
    var quantised = new Uint16Array(decodeBase64(product.mesh.positions));
    var step = product.mesh.step;
    var positions = new Float32Array(quantised.length);
    for (var i = 0; i < quantised.length; ++i) positions[i] = box[i % 3] + quantised[i] * step[i % 3];
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    geometry.setIndex(new THREE.BufferAttribute(new Uint32Array(decodeBase64(product.mesh.triangles)), 1));
    // One normal per face: CAD bodies are mostly flat faces with sharp edges.
    var flat = geometry.toNonIndexed();
    flat.computeVertexNormals();
    return flat;
  }

  function unionBox(boxes) {
    var result = new THREE.Box3();
    boxes.forEach(function (box) {
      if (box) result.union(new THREE.Box3(new THREE.Vector3(box[0], box[1], box[2]), new THREE.Vector3(box[3], box[4], box[5])));
    });
    return result;
  }

  function createView(container) {
    var renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setClearColor(0xe9ecf0);
    container.appendChild(renderer.domElement);

    var scene = new THREE.Scene();
    var camera = new THREE.PerspectiveCamera(40, 1, 1, 1000);
    camera.up.set(0, 0, 1);
    scene.add(new THREE.HemisphereLight(0xffffff, 0x8090a0, 0.75));
    var light = new THREE.DirectionalLight(0xffffff, 0.55);
    camera.add(light);
    light.position.set(1, 2, 3);
    scene.add(camera);

    var all = unionBox(data.products.map(function (product) { return product.box; }));
    if (all.isEmpty()) all.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
    var diagonal = Math.max(all.getSize(new THREE.Vector3()).length(), 1e-3);
    camera.near = diagonal / 1000;
    camera.far = diagonal * 100;

    var materials = [];
    data.products.forEach(function (product, index) {
      if (!product.box) return;
      var material = new THREE.MeshPhongMaterial({
        color: product.clashing ? 0xd9412b : 0x9aa7b6,
        transparent: !product.clashing,
        opacity: product.clashing ? 1 : 0.45,
        depthWrite: product.clashing,
        side: THREE.DoubleSide,
        shininess: 20
      });
      materials[index] = material;
      var geometry = productGeometry(product);
      var mesh = new THREE.Mesh(geometry, material);
      mesh.name = product.name;
      scene.add(mesh);
      var edges = new THREE.LineSegments(new THREE.EdgesGeometry(geometry, 30),
        new THREE.LineBasicMaterial({ color: product.clashing ? 0x7a1a10 : 0x56606c, transparent: true, opacity: 0.6 }));
      scene.add(edges);
    });

    // Markers: drawn over everything, so a point inside a body still shows.
    var markerRadius = diagonal * 0.012;
    // The interference's number beside its marker.
    function numberLabel(text, radius) {
      var canvas = document.createElement('canvas');
      canvas.width = 128;
      canvas.height = 64;
      var context = canvas.getContext('2d');
      context.font = 'bold 40px sans-serif';
      context.textAlign = 'center';
      context.textBaseline = 'middle';
      context.lineWidth = 8;
      context.strokeStyle = '#ffffff';
      context.strokeText(text, 64, 34);
      context.fillStyle = '#1d232b';
      context.fillText(text, 64, 34);
      var sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: new THREE.CanvasTexture(canvas), depthTest: false }));
      sprite.scale.set(radius * 8, radius * 4, 1);
      sprite.position.set(0, 0, radius * 3);
      sprite.renderOrder = 11;
      return sprite;
    }
    var markerGeometry = new THREE.SphereBufferGeometry(markerRadius, 24, 16);
    var markers = data.items.map(function (item, markerIndex) {
      if (!item.location) return null;
      var marker = new THREE.Mesh(markerGeometry, new THREE.MeshBasicMaterial({
        color: KIND_COLOURS[item.kind] !== undefined ? KIND_COLOURS[item.kind] : 0x333333, depthTest: false
      }));
      marker.position.set(item.location[0], item.location[1], item.location[2]);
      marker.renderOrder = 10;
      marker.add(numberLabel(String(markerIndex + 1), markerRadius));
      scene.add(marker);
      return marker;
    });

    var controls = new THREE.OrbitControls(camera, renderer.domElement);
    controls.screenSpacePanning = true;

    function render() { renderer.render(scene, camera); }
    function resize() {
      var width = Math.max(container.clientWidth, 1), height = Math.max(container.clientHeight, 1);
      renderer.setSize(width, height);
      camera.aspect = width / height;
      camera.updateProjectionMatrix();
      render();
    }
    controls.addEventListener('change', render);
    window.addEventListener('resize', resize);

    // Where the camera goes to show a sphere: along the current view direction, far enough for the sphere to fit.
    function goal(center, radius) {
      var direction = camera.position.clone().sub(controls.target);
      if (direction.lengthSq() === 0) direction.set(1, -1.6, 1.1);
      var fov = THREE.MathUtils ? THREE.MathUtils.degToRad(camera.fov) : camera.fov * Math.PI / 180;
      var fit = Math.min(Math.tan(fov / 2) * Math.min(camera.aspect, 1), 1);
      var distance = radius / Math.max(Math.sin(Math.atan(fit)), 1e-3);
      return { target: center.clone(), position: center.clone().add(direction.normalize().multiplyScalar(distance)) };
    }
    var animation = null;
    function moveTo(target) {
      var start = { target: controls.target.clone(), position: camera.position.clone() };
      var started = null;
      if (animation) cancelAnimationFrame(animation);
      function step(time) {
        if (started === null) started = time;
        var t = Math.min((time - started) / 400, 1);
        var eased = t * t * (3 - 2 * t);
        controls.target.lerpVectors(start.target, target.target, eased);
        camera.position.lerpVectors(start.position, target.position, eased);
        controls.update();
        render();
        animation = t < 1 ? requestAnimationFrame(step) : null;
      }
      animation = requestAnimationFrame(step);
      body.setAttribute('data-camera-target', target.target.toArray().map(function (v) { return +v.toFixed(3); }).join(' '));
    }

    function highlight(index) {
      var item = index === null ? null : data.items[index];
      materials.forEach(function (material, productIndex) {
        if (!material) return;
        var chosen = item !== null && (productIndex === item.first || productIndex === item.second);
        material.emissive.setHex(chosen ? 0x5a4300 : 0x000000);
      });
      markers.forEach(function (marker, markerIndex) {
        if (marker) marker.scale.setScalar(markerIndex === index ? 1.8 : 1);
      });
    }

    var whole = all.getBoundingSphere(new THREE.Sphere());
    resize();
    var home = goal(whole.center, whole.radius);
    controls.target.copy(home.target);
    camera.position.copy(home.position);
    controls.update();
    render();

    return {
      frame: function (index) {
        var item = data.items[index];
        var pair = unionBox([data.products[item.first].box, data.products[item.second].box]);
        var sphere = pair.isEmpty() ? whole.clone() : pair.getBoundingSphere(new THREE.Sphere());
        var center = item.location ? new THREE.Vector3(item.location[0], item.location[1], item.location[2]) : sphere.center;
        var radius = Math.max(sphere.radius * 0.75, markerRadius * 6);
        highlight(index);
        moveTo(goal(center, radius));
      }
    };
  }

  try {
    view = createView(document.getElementById('view'));
    body.setAttribute('data-view', 'ready');
  } catch (error) {
    body.setAttribute('data-view', 'unavailable: ' + (error && error.message ? error.message : String(error)));
    document.getElementById('status').textContent = 'The 3D view is not available here (' +
      (error && error.message ? error.message : String(error)) + '); the table works without it.';
  }
  if (body.getAttribute('data-status') === 'loading') body.setAttribute('data-status', 'ok');
})();
