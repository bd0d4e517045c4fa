<?php
/**
 * Plugin Name:       Velmora
 * Plugin URI:        @VELMORA_SITE@
 * Description:       O‘zbekcha matnni uch yozuv (Özbekça, Ўзбекча, O‘zbekcha) orasida o‘giradi: muharrirda va sayt sahifalarida.
 * Version:           @VELMORA_VERSION@
 * Requires at least: 5.8
 * Requires PHP:      7.0
 * Author:            Raduzud
 * Author URI:        @VELMORA_SITE@
 * License:           GPL-2.0-or-later
 * Text Domain:       velmora
 *
 * The plug-in holds no conversion rules: the browser sends the text to the
 * product's site and applies the edits that come back (lib/).
 */

if ( ! defined( 'ABSPATH' ) ) {
	exit;
}

define( 'VELMORA_VERSION', '@VELMORA_VERSION@' );
define( 'VELMORA_SITE', '@VELMORA_SITE@' );

/** The alphabets, keyed as the site's client library names them. */
function velmora_targets() {
	return array(
		'new' => 'Özbekça',
		'cyr' => 'Ўзбекча',
		'lat' => 'O‘zbekcha',
	);
}

/** The plug-in's settings, with their defaults filled in. */
function velmora_options() {
	$saved = get_option( 'velmora', array() );
	return wp_parse_args(
		is_array( $saved ) ? $saved : array(),
		array(
			'corner'  => 1,
			'default' => '',
		)
	);
}

function velmora_register_assets() {
	$url = plugin_dir_url( __FILE__ );
	$v   = VELMORA_VERSION;
	wp_register_style( 'velmora-ui', $url . 'lib/velmora-ui.css', array(), $v );
	wp_register_script( 'velmora-core', $url . 'lib/velmora-core.js', array(), $v, true );
	wp_register_script( 'velmora-log', $url . 'lib/velmora-log.js', array(), $v, true );
	wp_register_script( 'velmora-api', $url . 'lib/velmora-api.js', array( 'velmora-core', 'velmora-log' ), $v, true );
	wp_register_script( 'velmora-page', $url . 'lib/velmora-page.js', array( 'velmora-core' ), $v, true );
	wp_register_script( 'velmora-front', $url . 'assets/front.js', array( 'velmora-api', 'velmora-page' ), $v, true );
	wp_register_script( 'velmora-classic', $url . 'assets/classic.js', array( 'velmora-api', 'velmora-page' ), $v, true );
	wp_register_script(
		'velmora-editor',
		$url . 'assets/editor.js',
		array( 'velmora-api', 'velmora-page', 'wp-element', 'wp-components', 'wp-data', 'wp-hooks', 'wp-compose', 'wp-plugins', 'wp-edit-post', 'wp-editor', 'wp-block-editor' ),
		$v,
		true
	);
}
add_action( 'init', 'velmora_register_assets' );

/** The alphabet buttons of the shortcode, the widget and the corner. */
function velmora_chooser_html( $extra_class = '' ) {
	$html = '<span class="velmora velmora-chooser ' . esc_attr( $extra_class ) . '" translate="no"><span class="velmora-buttons">';
	foreach ( velmora_targets() as $to => $label ) {
		$html .= '<button type="button" data-velmora-to="' . esc_attr( $to ) . '">' . esc_html( $label ) . '</button>';
	}
	return $html . '</span></span>';
}

function velmora_front_assets() {
	wp_enqueue_style( 'velmora-ui' );
	wp_enqueue_script( 'velmora-front' );
	$options = velmora_options();
	wp_localize_script( 'velmora-front', 'velmoraFront', array( 'default' => (string) $options['default'] ) );
}
add_action( 'wp_enqueue_scripts', 'velmora_front_assets' );

add_shortcode(
	'velmora',
	function () {
		return velmora_chooser_html();
	}
);

add_action(
	'wp_footer',
	function () {
		$options = velmora_options();
		if ( ! empty( $options['corner'] ) ) {
			echo velmora_chooser_html( 'velmora-corner' ); // phpcs:ignore WordPress.Security.EscapeOutput -- built escaped.
		}
	}
);

/** The visitors' alphabet chooser as a widget. */
class Velmora_Widget extends WP_Widget {
	public function __construct() {
		parent::__construct( 'velmora', 'Velmora', array( 'description' => 'Sahifa yozuvini tanlash: Özbekça, Ўзбекча, O‘zbekcha.' ) );
	}

	public function widget( $args, $instance ) {
		echo $args['before_widget'] . velmora_chooser_html() . $args['after_widget']; // phpcs:ignore WordPress.Security.EscapeOutput -- theme markup.
	}
}
add_action(
	'widgets_init',
	function () {
		register_widget( 'Velmora_Widget' );
	}
);

/* The editors: a side panel and a block button in the block editor, buttons above the classic editor. */
add_action(
	'enqueue_block_editor_assets',
	function () {
		wp_enqueue_style( 'velmora-ui' );
		wp_enqueue_script( 'velmora-editor' );
	}
);

add_action(
	'media_buttons',
	function () {
		wp_enqueue_script( 'velmora-classic' );
		foreach ( velmora_targets() as $to => $label ) {
			echo '<button type="button" class="button velmora-classic" data-velmora-to="' . esc_attr( $to ) . '">' . esc_html( $label ) . '</button> ';
		}
	},
	20
);

/* Settings → Velmora. */
function velmora_sanitize( $input ) {
	$input = is_array( $input ) ? $input : array();
	$to    = isset( $input['default'] ) ? (string) $input['default'] : '';
	return array(
		'corner'  => empty( $input['corner'] ) ? 0 : 1,
		'default' => array_key_exists( $to, velmora_targets() ) ? $to : '',
	);
}

add_action(
	'admin_init',
	function () {
		register_setting( 'velmora', 'velmora', array( 'sanitize_callback' => 'velmora_sanitize' ) );
	}
);

add_action(
	'admin_menu',
	function () {
		add_options_page( 'Velmora', 'Velmora', 'manage_options', 'velmora', 'velmora_settings_page' );
	}
);

function velmora_settings_page() {
	if ( ! current_user_can( 'manage_options' ) ) {
		return;
	}
	$options = velmora_options();
	echo '<div class="wrap"><h1>Velmora</h1><form method="post" action="options.php">';
	settings_fields( 'velmora' );
	echo '<table class="form-table"><tr><th scope="row">Standart yozuv</th><td><select name="velmora[default]">';
	echo '<option value="">Sahifa yozilganicha</option>';
	foreach ( velmora_targets() as $to => $label ) {
		echo '<option value="' . esc_attr( $to ) . '"' . selected( $options['default'], $to, false ) . '>' . esc_html( $label ) . '</option>';
	}
	echo '</select></td></tr><tr><th scope="row">Burchakdagi tugma</th><td><label>';
	echo '<input type="checkbox" name="velmora[corner]" value="1"' . checked( $options['corner'], 1, false ) . '> ';
	echo 'Har bir sahifa burchagida yozuv tanlash tugmalarini ko‘rsatish</label></td></tr></table>';
	submit_button();
	echo '</form></div>';
}
